#include "ImageDownload.h"

#include "DirectDownloadURL.h"

juce::Image downloadImage (const juce::URL& imageURL, FetchSession& session, juce::int64& pixelAllowance)
{
    if (pixelAllowance <= 0)
        return {};

    juce::MemoryBlock body;

    if (! session.fetch (getDirectDownloadURL (imageURL), body))
        return {};

    // Too short to be any picture: no decoder is asked.
    if (body.getSize() <= 4)
        return {};

    // Charged before decoding: a picture that fails half-way has taken its memory and time too.
    const auto charge = PictureDecoder::readCharge (body.getData(), body.getSize());

    if (charge <= 0 || charge > pixelAllowance)
        return {};

    pixelAllowance -= charge;
    return PictureDecoder::decode (body.getData(), body.getSize(), charge, &session.getCancellation());
}
