#include "ImageDownload.h"

#include "DirectDownloadURL.h"

juce::Image downloadImage (const juce::URL& imageURL, FetchCancellation& cancellation, juce::int64 pixelLimit)
{
    juce::MemoryBlock body;

    if (! fetchIntoMemory (getDirectDownloadURL (imageURL), body, cancellation))
        return {};

    // Too short to be any picture: no decoder is asked.
    if (body.getSize() <= 4)
        return {};

    return PictureDecoder::decode (body.getData(), body.getSize(), pixelLimit);
}
