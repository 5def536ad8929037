#include "ImageDownload.h"

#include "DirectDownloadURL.h"

juce::Image downloadImage (const juce::URL& imageURL, FetchSession& session, juce::int64 pixelLimit)
{
    juce::MemoryBlock body;

    if (! session.fetch (getDirectDownloadURL (imageURL), body))
        return {};

    // Too short to be any picture: no decoder is asked.
    if (body.getSize() <= 4)
        return {};

    return PictureDecoder::decode (body.getData(), body.getSize(), pixelLimit);
}
