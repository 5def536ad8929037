/*
 * Rebuilds an address's text in one linear pass over its UTF-8 bytes. The part before '?' is
 * copied unchanged. The fragment after the first '#' and each query parameter split at '&' are
 * percent-decoded by decoded, then escaped again by appendEscaped. fromBytes turns the finished
 * byte string back into a juce::String.
 */
#include "AddressText.h"

#include <string>
#include <string_view>

namespace
{
    /** What juce::URL::addEscapeChars leaves as it is in a parameter or fragment (round
        brackets are legal by default). */
    bool isLegalInParameter (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '.' || c == '~' || c == '(' || c == ')';
    }

    int hexDigitValue (char c)
    {
        return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c);
    }

    juce::String fromBytes (std::string_view bytes)
    {
        if (bytes.empty())
            return {};

        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
    }

    /** juce::URL::removeEscapeChars: '+' becomes a blank, then each %XX its byte, in one pass. */
    juce::String decoded (std::string_view piece)
    {
        std::string bytes;
        bytes.reserve (piece.size());

        for (size_t i = 0; i < piece.size(); ++i)
        {
            const auto c = piece[i];

            // A '%' counts as an escape only when two hex digits follow it; otherwise it is copied
            // as it stands, like any other byte.
            if (c == '%' && i + 2 < piece.size() && hexDigitValue (piece[i + 1]) >= 0 && hexDigitValue (piece[i + 2]) >= 0)
            {
                // For example "%4A" gives (4 << 4) + 10 = 74, the byte 'J', and i then steps over
                // both digits.
                bytes += (char) ((hexDigitValue (piece[i + 1]) << 4) + hexDigitValue (piece[i + 2]));
                i += 2;
            }
            else
            {
                bytes += c == '+' ? ' ' : c;
            }
        }

        return fromBytes (bytes);
    }

    /** juce::URL::addEscapeChars (text, true), appended. */
    void appendEscaped (std::string& out, const juce::String& text)
    {
        static constexpr const char* hex = "0123456789ABCDEF";
        const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

        for (const auto c : bytes)
        {
            if (isLegalInParameter (c))
            {
                out += c;
            }
            else
            {
                out += '%';
                // Each other byte becomes two upper-case hex digits, so 0xE9 is written as "%E9".
                // The cast keeps a byte above 0x7F from shifting as a negative char.
                out += hex[(juce::uint8) c >> 4];
                out += hex[c & 15];
            }
        }
    }
}

juce::String rebuiltAddressText (const juce::String& text)
{
    const std::string_view whole (text.toRawUTF8(), text.getNumBytesAsUTF8());
    constexpr auto none = std::string_view::npos;

    const auto hash = whole.find ('#');
    const auto beforeFragment = whole.substr (0, hash);
    // Everything after the first '#' is the fragment, so a '?' or '&' past it never starts a
    // parameter.
    const auto fragment = hash == none ? juce::String() : decoded (whole.substr (hash + 1));

    const auto question = beforeFragment.find ('?');
    std::string out (beforeFragment.substr (0, question));
    // Reserving half as much again leaves room for escapes that lengthen the text.
    out.reserve (whole.size() + whole.size() / 2);

    if (question != none)
    {
        // Positions within the query, which starts with the '?'.
        const auto query = beforeFragment.substr (question);
        const auto lastEquals = query.rfind ('=');
        bool first = true;

        for (size_t separator = 0;;)
        {
            // Searching from separator + 1 steps over the separator itself: the '?' on the first
            // pass, a '&' after it.
            const auto nextAmpersand = query.find ('&', separator + 1);
            const auto end = nextAmpersand == none ? query.size() : nextAmpersand;
            const auto segment = query.substr (separator + 1, end - separator - 1);
            const auto equals = segment.find ('=');

            // The framework looks for the next '=' anywhere after the separator: a parameter
            // without one of its own is dropped when a later parameter has one.
            const auto kept = equals != none || nextAmpersand == none || lastEquals == none || lastEquals < end;

            // For example, in the query "?a&b=1", lastEquals is 4. The segment "a" ends at 2, has
            // no '=' and is not last, so it is dropped, and the output is "?b=1".
            if (kept)
            {
                out += first ? '?' : '&';
                first = false;

                appendEscaped (out, decoded (segment.substr (0, equals)));

                if (equals != none)
                {
                    const auto value = decoded (segment.substr (equals + 1));

                    // A value that decodes to nothing is written without its '=', so "a=" becomes
                    // "a".
                    if (value.isNotEmpty())
                    {
                        out += '=';
                        appendEscaped (out, value);
                    }
                }
            }

            if (nextAmpersand == none)
                break;

            separator = nextAmpersand;
        }
    }

    // A bare '#', or a fragment that decodes to nothing, writes no '#' at all.
    if (fragment.isNotEmpty())
    {
        out += '#';
        appendEscaped (out, fragment);
    }

    return fromBytes (out);
}
