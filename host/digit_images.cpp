/*
 * Turns an image name such as "greenyDigit3" into a small SVG drawing of that digit in one of a
 * fixed table of fonts. digitImage splits the name into a font keyword, the word "Digit" and one
 * trailing digit. It matches the keyword against the table with sameName and hands the matching
 * row to drawing, which builds the SVG text. Any name that fails a step gives nothing rather than
 * an error.
 */
#include "digit_images.h"

#include "request.h"

namespace jevhost {

namespace {

// One row of the font table: the drawing's size in pixels, its background and ink colours, and a
// CSS font family.
struct DigitFont {
    const char* keyword;
    int width, height;
    const char* background;
    const char* ink;
    const char* family;
    const char* glow;  // a blurred second drawing of the digit in this colour, or none
};

constexpr DigitFont kFonts[] = {
    { "odometer", 16, 24, "#111111", "#f4f4f4", "monospace", nullptr },
    { "digitBlueGlow", 16, 24, "#000814", "#9fd8ff", "monospace", "#1e90ff" },
    { "greeny", 16, 24, "#002200", "#33ff66", "monospace", nullptr },
    { "redDigital", 16, 24, "#1a0000", "#ff3030", "monospace", "#aa0000" },
    { "smallBlue", 10, 14, "#ffffff", "#1a3fb0", "sans-serif", nullptr },
    { "saintFrancis", 16, 24, "#f6ecd2", "#7a4b12", "serif", nullptr },
};

constexpr std::string_view kDigitWord = "Digit";

// The digit is centred at half the width, and both the font size and the baseline are four fifths
// of the height in integer arithmetic. For 16x24 that gives x 8, size and baseline 19 (96/5); for
// the 10x14 font it gives x 5, size and baseline 11.
std::string drawing(const DigitFont& font, char digit)
{
    const std::string w = std::to_string(font.width), h = std::to_string(font.height);
    const std::string size = std::to_string(font.height * 4 / 5);
    const std::string x = std::to_string(font.width / 2), y = std::to_string(font.height * 4 / 5);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h
        + "\" viewBox=\"0 0 " + w + " " + h + "\">";
    if (font.glow != nullptr)
        svg += "<defs><filter id=\"g\"><feGaussianBlur stdDeviation=\"1.2\"/></filter></defs>";
    svg += "<rect width=\"" + w + "\" height=\"" + h + "\" rx=\"2\" fill=\"" + font.background + "\"/>";
    const std::string text = "<text x=\"" + x + "\" y=\"" + y + "\" text-anchor=\"middle\" font-family=\""
        + font.family + "\" font-size=\"" + size + "\" font-weight=\"bold\"";
    // The blurred copy is emitted first so the sharp ink copy is painted over it; both use filter
    // "g" from the defs block written above.
    if (font.glow != nullptr)
        svg += text + " fill=\"" + font.glow + "\" filter=\"url(#g)\">" + digit + "</text>";
    svg += text + " fill=\"" + font.ink + "\">" + digit + "</text></svg>\n";
    return svg;
}

}  // namespace

std::optional<std::string> digitImage(std::string_view name)
{
    // The shortest acceptable name is one keyword character plus "Digit" plus a digit. Rejecting
    // anything shorter keeps the offsets below from running before the start of the name.
    if (name.size() < kDigitWord.size() + 2)
        return std::nullopt;
    const char digit = name.back();
    const std::string_view word = name.substr(name.size() - kDigitWord.size() - 1, kDigitWord.size());
    // The word "Digit" must match exactly, including its case; only the keyword goes through
    // sameName.
    if (digit < '0' || digit > '9' || word != kDigitWord)
        return std::nullopt;
    const std::string_view keyword = name.substr(0, name.size() - kDigitWord.size() - 1);
    for (const DigitFont& font : kFonts)
        if (sameName(keyword, font.keyword))
            return drawing(font, digit);
    return std::nullopt;
}

}  // namespace jevhost
