/*
 * Answers each host request by looking up its selector in dispatchRequest's table. Initialisation
 * loads settings, installs the host's allocation hooks, then registers the module details, the
 * tags and the actions, recording the name each action was registered under. Tag requests match
 * the tag name case-insensitively, skip tags whose region preference says "no", and write whatever
 * output was produced as the page. Action requests are matched against the recorded names, which
 * live in one shared, mutex-guarded object.
 */
#include "core/dispatch.h"

#include <mutex>

#include "core/host_calls.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "core/tag_table.h"
#include "foundation/memory.h"

namespace {

const JEVString kModuleName("Ostrel Module");
const JEVString kModuleVersion(JEV_VERSION);  // the project's version, from the build
const JEVString kModuleAuthor("Quorvane Software, Inc.");
const JEVString kEnabled("yes");
const JEVString kDisabled("no");

// The action names in force: the built-in ones until "MIni" replaces each with the name under
// which the host registered it.
class ActionNames {
public:
    // Both the constructor and initialiseModule index names_ by table position, so actionTable()
    // must hold exactly kCount entries.
    static constexpr size_t kCount = 2;

    ActionNames()
    {
        for (size_t i = 0; i < kCount; ++i)
            names_[i] = actionTable()[i].name;
    }

    // at and set take the mutex so that a name being read never overlaps a name being replaced
    // during initialisation.
    JEVIdentifier at(size_t index)
    {
        std::lock_guard lock(mutex_);
        return names_[index];
    }

    void set(size_t index, const JEVIdentifier& name)
    {
        std::lock_guard lock(mutex_);
        names_[index] = name;
    }

private:
    std::mutex mutex_;
    JEVIdentifier names_[kCount];
};

ActionNames& actionNames()
{
    // The static is built on first call; C++ makes that construction happen once even with
    // concurrent callers.
    static ActionNames names;
    return names;
}

bool tagDisabled(HostContext& host, const JEVString& tagName)
{
    // The default is "yes", so a tag with no stored preference counts as enabled; only a value
    // equal to "no" disables it.
    JEVString enabled(kEnabled);
    host::regionPreference(host, tagName, enabled);
    return enabled == kDisabled;
}

// One warning line per key that lives only as long as this process; never the key itself.
void warnAboutEphemeralKeys(HostContext& host)
{
    static constexpr struct {
        const ModuleKey& (*key)();
        const char* line;
    } kKeys[] = {
        { cookieKey, "JEV_COOKIE_KEY is missing or malformed: encrypted cookies use a temporary key "
                     "and stop reading back when the module is reloaded." },
        { fileServerKey, "JEV_FILESERVER_KEY is missing or malformed: encrypted file links use a temporary "
                         "key and stop working when the module is reloaded." },
    };
    for (const auto& entry : kKeys)
        if (entry.key().ephemeral)
            host::writeLog(host, entry.line, LogLevel::Warning);
}

ResultCode finish(HostContext& host, const JEVString& output, ResultCode code)
{
    host::writePage(host, output);  // a failed write does not change the answer
    return code;
}

}  // namespace

ResultCode initialiseModule(HostContext& host)
{
    // The settings' blocks come from the module's own heap: they live as long as the module.
    const bool settingsLoaded = loadSettings();
    installMemoryHooks(host.allocate, host.release);
    // A settings failure returns before any registration, so the host gets no module name, tags or
    // actions.
    if (!settingsLoaded) {
        host::writeLog(host, "The system gave no secure random bytes: the module cannot make its keys and stays off.",
            LogLevel::Error);
        return result::kUnknownFailure;
    }

    // Every registration is attempted, even after one fails.
    bool allRegistered = host::registerModuleName(host, kModuleName);
    allRegistered &= host::registerModuleVersion(host, kModuleVersion);
    allRegistered &= host::registerModuleAuthor(host, kModuleAuthor);
    allRegistered &= host::registerVersionTracker(host, versionTrackerUrl());
    // Every tag is registered under its table name along with its kind.
    for (const TagEntry& tag : tagTable())
        allRegistered &= host::registerTag(host, tag.name.name(), tag.kind);
    const auto actions = actionTable();
    for (size_t i = 0; i < actions.size(); ++i) {
        JEVString name(actions[i].name.name());
        if (host::registerAction(host, name))
            actionNames().set(i, JEVIdentifier(name, IdentifierCaseInsensitive));
        else
            allRegistered = false;
    }
    warnAboutEphemeralKeys(host);
    return allRegistered ? result::kSuccess : result::kUnknownFailure;
}

ResultCode runTagRequest(HostContext& host) { return runTagFrom(host, tagTable()); }

ResultCode runTagFrom(HostContext& host, std::span<const TagEntry> tags)
{
    JEVString output;
    // The host's tag name is read once and compared case-insensitively with each table entry.
    const TagInvocation invocation { JEVIdentifier(host::tagName(host), IdentifierCaseInsensitive) };
    for (const TagEntry& tag : tags) {
        if (tag.name != invocation.tag)
            continue;
        // Preferences are kept under the registered name, whatever case the page wrote.
        if (tagDisabled(host, tag.name.name()))
            break;
        // Only the first matching entry runs, and its output is written even when it returns a
        // failure code.
        return finish(host, output, tag.run(host, output, invocation));
    }
    return finish(host, output, result::kSuccess);
}

ResultCode runActionRequest(HostContext& host)
{
    const JEVIdentifier requested(host::actionName(host), IdentifierCaseInsensitive);
    const auto actions = actionTable();
    for (size_t i = 0; i < actions.size(); ++i)
        if (actionNames().at(i) == requested)
            return actions[i].run(host);
    // An unknown action answers success and, unlike tags, writes no page.
    return result::kSuccess;
}

ResultCode preferenceFormRequest(HostContext& host)
{
    JEVString output;
    appendPreferenceForm(host, output);
    return finish(host, output, result::kSuccess);
}

ResultCode storePreferencesRequest(HostContext& host)
{
    storePreferenceForm(host);
    return result::kSuccess;
}

ResultCode dispatchRequest(HostContext& host)
{
    static constexpr struct {
        Selector request;
        ResultCode (*answer)(HostContext&);
    } kRequests[] = {
        { selector::kInitialise, initialiseModule },
        { selector::kRunTag, runTagRequest },
        { selector::kRunAction, runActionRequest },
        { selector::kPreferenceForm, preferenceFormRequest },
        { selector::kStorePreferences, storePreferencesRequest },
        { selector::kTerminate, [](HostContext&) { return result::kSuccess; } },
    };
    // The table is searched in order; terminate answers success without doing anything.
    for (const auto& entry : kRequests)
        if (entry.request == host.request)
            return entry.answer(host);
    // A selector missing from the table answers kUnknownRequest without touching the context.
    return result::kUnknownRequest;
}
