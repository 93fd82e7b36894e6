// jevRollover: image roll-overs. Mode "head" writes, once in the page head, the script that
// preloads the roll-over images and swaps them on mouse events; mode "image" writes each
// image's link with the handlers that call it. Values are written as the page author gave them.
#include "core/tag_parameters.h"
#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kModeParam("mode");
const JEVIdentifier kNamesParam("rollovernames");
const JEVIdentifier kImagesParam("rolloverimages");
const JEVIdentifier kDelimiterParam("delimiter");
const JEVIdentifier kBaseUrlParam("baseurl");
const JEVIdentifier kNameParam("name");
const JEVIdentifier kImageParam("image");
const JEVIdentifier kHeightParam("height");
const JEVIdentifier kWidthParam("width");
const JEVIdentifier kUrlParam("url");
const JEVIdentifier kTargetParam("target");
const JEVIdentifier kAltParam("alt");
const JEVIdentifier kMessageParam("message");
const JEVIdentifier kBorderParam("border");

// The script's fixed functions, after the array and the base address.
constexpr const char* kScriptFunctions =
    "var imagesLoaded = false;\r"
    "function findRollOver(myName) {\tvar tmp = '';\tvar idx = -1;\r"
    "\tfor (var i=0; i<rollovers.length; i+=1) {\t\ttmp = rollovers[i][0];\r"
    "\t\tif (tmp == myName) {\t\t\tidx=i;\t\t\tbreak;\t\t}\t}\r"
    "\treturn idx;}//findRollOver\r"
    "function newImage(myImg) {   if (document.images) {       newImg = new Image();       newImg.src = myImg;"
    "       return newImg;   }}//newImage\r"
    "function loadImages() {   if (document.images) {\t\tfor (var i=0; i<rollovers.length; i+=1) {"
    "\t\t\tvar tmp1 = baseURL + rollovers[i][1];\t\t\trollovers[i][1] = tmp1;\t\t\tvar tmp2 = newImage(tmp1);\t\t}"
    "       imagesLoaded = true;   }} //loadImages()\r"
    "function swapOver(iName) {   if (document.images && (imagesLoaded == true)) {"
    "\tvar myIdx = findRollOver(iName);\trollovers[myIdx][2] = document.images[iName].src;"
    "\tdocument.images[iName].src=rollovers[myIdx][1];\t}}// swapOver()\r"
    "function swapOut(iName) {   if (document.images && (imagesLoaded == true)) {"
    "\tvar myIdx = findRollOver(iName);\tdocument.images[iName].src=rollovers[myIdx][2];\t}}// swapOut()\r"
    "loadImages();\r//-->";

// trimWhiteSpace works on a modifiable string, so a copy is trimmed and the field itself is left
// as it is.
JEVString trimmed(const JEVString& text)
{
    JEVString copy(text);
    return trimWhiteSpace(copy);
}

// Builds the script's rollovers array from the two lists, which are split on one delimiter. Each
// entry is [name, image, ''], and swapOver later fills the third slot with the image's current src
// so that swapOut can restore it. Names "a, b" with images "a.gif,b.gif" give
// [['a','a.gif',''],['b','b.gif','']].
ResultCode headScript(HostContext& host, JEVString& output)
{
    JEVString names, images;
    if (!requiredText(host, kNamesParam, names) || !requiredText(host, kImagesParam, images))
        return result::kMissingParameter;
    // Taken as written, with no escape decoding.
    const JEVString delimiter = optionalText(host, kDelimiterParam, ",");
    const JEVString baseUrl = optionalText(host, kBaseUrlParam, JEVString());

    const JEVFieldSplitter nameFields(names, delimiter);
    const JEVFieldSplitter imageFields(images, delimiter);
    // Every name needs exactly one image; differing counts are reported and nothing is written.
    if (nameFields.count() != imageFields.count())
        return reportError(host, "The rollovernames and rolloverimages parameters are of uneven length.",
            "Modify the tag parameters so that each rollover name has one associated image filename.",
            result::kGeneralFailure);

    JEVString array("[");
    for (uint32_t i = 0; i < nameFields.count(); ++i) {
        array.append("['").append(trimmed(nameFields.field(i))).append("','").append(trimmed(imageFields.field(i)))
            .append("','']");
        // A comma goes between entries only, never after the last one.
        if (i + 1 < nameFields.count())
            array.append(',');
    }
    array.append(']');

    // The untrimmed lists are echoed into script comments. loadImages then prefixes baseURL to
    // every image, so the images may be given relative to it. Lines end with a lone CR.
    output.append("<script type=\"text/javascript\" language=\"Javascript1.2\" charset=\"iso-8859-1\">\r<!--\r")
        .append("// Names : ").append(names).append("\r// Images : ").append(images).append('\r')
        .append("var rollovers = ").append(array).append("\r\r")
        .append("var baseURL = '").append(baseUrl).append("';\r\r")
        .append(kScriptFunctions)
        .append("</script>");
    return result::kSuccess;
}

// Writes a link around one named image. "url" defaults to "#". onMouseOver always calls swapOver
// and, when a message is given, also shows it in the status bar and returns true; onMouseOut
// always swaps back and clears the status bar.
ResultCode imageLink(HostContext& host, JEVString& output)
{
    JEVString name, image, height, width;
    if (!requiredText(host, kNameParam, name) || !requiredText(host, kImageParam, image)
        || !requiredText(host, kHeightParam, height) || !requiredText(host, kWidthParam, width))
        return result::kMissingParameter;
    const JEVString url = optionalText(host, kUrlParam, JEVString());
    JEVString target, alt, message, border;
    const bool hasTarget = optionalText(host, kTargetParam, target, JEVString());
    const bool hasAlt = optionalText(host, kAltParam, alt, JEVString());
    const bool hasMessage = optionalText(host, kMessageParam, message, JEVString());
    // Border defaults to "0" and is always written, unlike target and alt, which appear only when
    // given.
    optionalText(host, kBorderParam, border, "0");

    output.append("<a href=\"").append(url.isEmpty() ? JEVString("#") : url).append('"');
    output.append(" onMouseOver=\"swapOver('").append(name).append("');");
    if (hasMessage)
        output.append("window.status='").append(message).append("';return true;");
    output.append('"');
    output.append(" onMouseOut=\"swapOut('").append(name).append("');window.status='';return true;\"");
    if (hasTarget)
        appendAttribute(output, "target", target);
    output.append('>');
    output.append("<img");
    // This name must match one of the head script's rollover names, because findRollOver looks it
    // up there.
    appendAttribute(output, "name", name);
    appendAttribute(output, "src", image);
    appendAttribute(output, "border", border);
    appendAttribute(output, "height", height);
    appendAttribute(output, "width", width);
    if (hasAlt)
        appendAttribute(output, "alt", alt);
    output.append("></a>");
    return result::kSuccess;
}

// One mode name and the function that writes its output.
struct RolloverMode {
    JEVIdentifier name;
    ResultCode (*write)(HostContext&, JEVString&);
};

const RolloverMode kModes[] = { { "head"_id, headScript }, { "image"_id, imageLink } };

}  // namespace

ResultCode rolloverTag(HostContext& host, JEVString& output)
{
    JEVString mode;
    if (!requiredText(host, kModeParam, mode))
        return result::kMissingParameter;
    // Lowercased before matching, so "Head" or "IMAGE" also select a mode; the names in kModes are
    // lowercase.
    const JEVIdentifier requested(mode.toLower());
    for (const RolloverMode& entry : kModes)
        if (entry.name == requested)
            return entry.write(host, output);
    // An unrecognised mode writes nothing and still succeeds.
    return result::kSuccess;
}
