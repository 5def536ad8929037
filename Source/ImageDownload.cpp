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
    const auto declared = PictureDecoder::readDeclaredSize (body.getData(), body.getSize());
    const auto pixels = (juce::int64) declared.getWidth() * declared.getHeight();

    if (pixels <= 0 || pixels > juce::jmin (pixelAllowance, PictureDecoder::maxPixels))
        return {};

    pixelAllowance -= pixels;
    return PictureDecoder::decode (body.getData(), body.getSize(), pixels, &session.getCancellation());
}
