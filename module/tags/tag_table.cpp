#include "core/tag_table.h"

#include "tags/handlers.h"

namespace {

// Registration order is the order the host sees and the order the preference form lists.
const TagEntry kTags[] = {
    { "jevAuthenticate", kPlainTag, runTag<authenticateTag> },
    { "jevButton", kPlainTag, runTag<buttonTag> },
    { "jevCloak", kBodyTag, runTag<cloakTag> },
    { "jevCounter", kPlainTag, runTag<counterTag> },
    { "jevDate", kPlainTag, runTagWithInvocation<dateTimeTag> },
    { "jevDynamicList", kPlainTag, runTag<dynamicListTag> },
    { "jevDynamicPopup", kPlainTag, runTag<dynamicPopupTag> },
    { "jevEncryptURL", kPlainTag, runTag<encryptUrlTag> },
    { "jevFieldContent", kPlainTag, runTag<fieldContentTag> },
    { "jevGet", kPlainTag, runTagWithInvocation<variableTag> },
    { "jevGetCookie", kPlainTag, runTag<getCookieTag> },
    { "jevGuestbook", kBodyTag, runTag<guestbookTag> },
    { "jevInfoDumper", kPlainTag, runTag<infoDumperTag> },
    { "jevInlineToken", kPlainTag, runTagWithFlag<tokenTag, true> },
    { "jevInlineDoNotProcess", kPlainTag, runTag<inlineDoNotProcessTag> },
    { "jevJulianDay", kPlainTag, runTag<julianDayTag> },
    { "jevLink", kPlainTag, runTag<linkTag> },
    { "jevList", kPlainTag, runTag<listTag> },
    { "jevPathArgument", kPlainTag, runTag<pathArgumentTag> },
    { "jevPGP", kBodyTag, runTag<pgpTag> },
    { "jevPostArgument", kPlainTag, runTag<fieldContentTag> },
    { "jevRandomNumber", kPlainTag, runTag<randomNumberTag> },
    { "jevRedirect", kPlainTag, runTag<redirectTag> },
    { "jevRequest", kPlainTag, runTag<requestTag> },
    { "jevRollover", kPlainTag, runTag<rolloverTag> },
    { "jevRotate", kPlainTag, runTag<rotateTag> },
    { "jevSet", kBodyTag, runTagWithInvocation<variableTag> },
    { "jevSetCookie", kBodyTag, runTag<setCookieTag> },
    { "jevSetResponseHeader", kBodyTag, runTag<setResponseHeaderTag> },
    { "jevTime", kPlainTag, runTagWithInvocation<dateTimeTag> },
    { "jevToken", kBodyTag, runTagWithFlag<tokenTag, false> },
    { "jevValidateData", kPlainTag, runTag<validateDataTag> },
};

const ActionEntry kActions[] = {
    { "logEntry", logEntryAction },
    { "fileServer", fileServerAction },
};

}  // namespace

std::span<const TagEntry> tagTable() { return kTags; }

std::span<const ActionEntry> actionTable() { return kActions; }
