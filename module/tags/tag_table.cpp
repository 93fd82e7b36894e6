/*
 * Two constant tables tell the host which tags and actions the module answers and which handler
 * runs each. Every tag entry pairs a name with its kind (plain or with a body) and a runner
 * template wrapped around a handler; every action entry pairs a name with its function. Several
 * names share one handler: jevGet and jevSet both use variableTag, jevDate and jevTime both use
 * dateTimeTag, jevFieldContent and jevPostArgument both use fieldContentTag. jevInlineToken and
 * jevToken share tokenTag and differ only in the flag, true or false. The tables are reached
 * through tagTable and actionTable.
 */
#include "core/tag_table.h"

#include "tags/handlers.h"

namespace {

// Registration order is the order the host sees and the order the preference form lists.
const TagEntry kTags[] = {
    { "jevAuthenticate"_id, kPlainTag, runTag<authenticateTag> },
    { "jevButton"_id, kPlainTag, runTag<buttonTag> },
    { "jevCloak"_id, kBodyTag, runTag<cloakTag> },
    { "jevCounter"_id, kPlainTag, runTag<counterTag> },
    { "jevDate"_id, kPlainTag, runTagWithInvocation<dateTimeTag> },
    { "jevDynamicList"_id, kPlainTag, runTag<dynamicListTag> },
    { "jevDynamicPopup"_id, kPlainTag, runTag<dynamicPopupTag> },
    { "jevEncryptURL"_id, kPlainTag, runTag<encryptUrlTag> },
    { "jevFieldContent"_id, kPlainTag, runTag<fieldContentTag> },
    { "jevGet"_id, kPlainTag, runTagWithInvocation<variableTag> },
    { "jevGetCookie"_id, kPlainTag, runTag<getCookieTag> },
    { "jevGuestbook"_id, kBodyTag, runTag<guestbookTag> },
    { "jevInfoDumper"_id, kPlainTag, runTag<infoDumperTag> },
    { "jevInlineToken"_id, kPlainTag, runTagWithFlag<tokenTag, true> },
    { "jevInlineDoNotProcess"_id, kPlainTag, runTag<inlineDoNotProcessTag> },
    { "jevJulianDay"_id, kPlainTag, runTag<julianDayTag> },
    { "jevLink"_id, kPlainTag, runTag<linkTag> },
    { "jevList"_id, kPlainTag, runTag<listTag> },
    { "jevPathArgument"_id, kPlainTag, runTag<pathArgumentTag> },
    { "jevPGP"_id, kBodyTag, runTag<pgpTag> },
    { "jevPostArgument"_id, kPlainTag, runTag<fieldContentTag> },
    { "jevRandomNumber"_id, kPlainTag, runTag<randomNumberTag> },
    { "jevRedirect"_id, kPlainTag, runTag<redirectTag> },
    { "jevRequest"_id, kPlainTag, runTag<requestTag> },
    { "jevRollover"_id, kPlainTag, runTag<rolloverTag> },
    { "jevRotate"_id, kPlainTag, runTag<rotateTag> },
    { "jevSet"_id, kBodyTag, runTagWithInvocation<variableTag> },
    { "jevSetCookie"_id, kBodyTag, runTag<setCookieTag> },
    { "jevSetResponseHeader"_id, kBodyTag, runTag<setResponseHeaderTag> },
    { "jevTime"_id, kPlainTag, runTagWithInvocation<dateTimeTag> },
    { "jevToken"_id, kBodyTag, runTagWithFlag<tokenTag, false> },
    { "jevValidateData"_id, kPlainTag, runTag<validateDataTag> },
};

// Actions are found by name, the same way tags are.
const ActionEntry kActions[] = {
    { "logEntry"_id, logEntryAction },
    { "fileServer"_id, fileServerAction },
};

}  // namespace

// Both spans view static arrays, so they remain valid for the life of the program.
std::span<const TagEntry> tagTable() { return kTags; }

std::span<const ActionEntry> actionTable() { return kActions; }
