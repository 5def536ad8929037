// Peak resident memory of decoding one picture, measured by the kernel, for the memory a
// picture may take beside what the catalogue's allowance charges for it.
//
//   BrevaneDecodePeakMemory FILE                  decodes FILE
//   BrevaneDecodePeakMemory --huge-progressive    a 144-byte progressive JPEG declaring
//                                                 10,000 x 10,000, made from the fuzz corpus
//
// Prints the picture's size in bytes, the pixels it is charged, the decoded size, and how far
// the peak resident memory rose while decoding (VmHWM, reset just before).

#include "PictureDecoder.h"
#include "ResidentMemory.h"

#include <iostream>
#include <string>

namespace
{
    juce::MemoryBlock hugeProgressiveJPEG()
    {
        juce::MemoryBlock block;
        juce::File (BREVANE_SOURCE_DIR).getChildFile ("Tests/fuzz/corpus/PictureDecoderFuzzer/progressive.jpg").loadFileAsData (block);
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        for (size_t i = 2; i + 9 < block.getSize(); ++i)
            if (bytes[i] == 0xff && bytes[i + 1] == 0xc2)
            {
                for (auto offset : { 5, 7 })
                {
                    bytes[i + (size_t) offset] = 10'000 >> 8;
                    bytes[i + (size_t) offset + 1] = 10'000 & 0xff;
                }

                break;
            }

        return block;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " FILE | --huge-progressive" << std::endl;
        return 2;
    }

    const std::string what (argv[1]);
    juce::MemoryBlock bytes;

    if (what == "--huge-progressive")
        bytes = hugeProgressiveJPEG();
    else if (! juce::File (juce::String (what)).loadFileAsData (bytes))
        return 2;

    const auto charged = PictureDecoder::readCharge (bytes.getData(), bytes.getSize());

    if (! ResidentMemory::resetPeak())
        return 2;

    const auto before = ResidentMemory::peakKB();
    const auto image = PictureDecoder::decode (bytes.getData(), bytes.getSize(), charged);
    const auto rise = ResidentMemory::peakKB() - before;

    std::cout << "bytes " << bytes.getSize() << ", charged " << charged << " pixels (" << charged * 4 / 1024 << " kB), decoded "
              << image.getWidth() << "x" << image.getHeight() << ", peak resident memory rose by " << rise << " kB" << std::endl;
    return 0;
}
