#include "ScaledPicture.h"

juce::Rectangle<int> ScaledPicture::toDevice (juce::Rectangle<int> area, float scale) noexcept
{
    return (area.toFloat() * scale).toNearestIntEdges();
}

void ScaledPicture::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area, juce::Colour background)
{
    if (area.isEmpty() || ! picture.isValid())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto device = toDevice (area, scale);

    if (device.isEmpty())
        return;

    if (picture != source || background != scaledBackground
        || scaled.getWidth() != device.getWidth() || scaled.getHeight() != device.getHeight())
        remake (picture, device.getWidth(), device.getHeight(), background);

    const juce::Graphics::ScopedSaveState saved (g);

    if (scale != 1.0f)
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));

    // Low quality makes the renderer round a position a hair off a whole device pixel to it
    // and copy the pixels, rather than resample them at a sub-pixel offset.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageAt (scaled, device.getX(), device.getY());
}

void ScaledPicture::remake (const juce::Image& picture, int width, int height, juce::Colour background)
{
    // The old copy goes first, so a remake never holds two.
    scaled = {};
    source = picture;
    scaledBackground = background;

    // Each factor is nudged up to the next float where the product falls short, so the
    // picture's far edges land on or beyond the area's and its last row and column are
    // covered in full rather than blended with the background.
    const auto factor = [] (int target, int sourceSize)
    {
        auto f = (float) target / (float) sourceSize;

        while ((float) sourceSize * f < (float) target)
            f = std::nextafter (f, 2.0f * f);

        return f;
    };

    // A row and a column to spare: the renderer covers an image's last row and column a
    // little short of full when a drawing ends there, and would blend them with the background.
    juce::Image canvas (juce::Image::RGB, width + 1, height + 1, false);

    {
        juce::Graphics g (canvas);
        g.fillAll (background);
        g.drawImageTransformed (picture, juce::AffineTransform::scale (factor (width, picture.getWidth()),
                                                                       factor (height, picture.getHeight())));
    }

    // A copy of its own, so the spare row and column are not kept with it.
    scaled = canvas.getClippedImage ({ width, height }).createCopy();
}
