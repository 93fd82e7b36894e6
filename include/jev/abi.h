// The binary interface between the module and its host, and nothing else: the context record,
// the callbacks, the allocation hooks, the four-character selectors and result codes that
// travel through them, and the module's one export. A host includes this header alone.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define JEV_STDCALL __stdcall
#else
#define JEV_STDCALL
#endif

extern "C" {

typedef void*(JEV_STDCALL* HostAllocate)(uint32_t count);
typedef void(JEV_STDCALL* HostRelease)(void* block);

typedef uint32_t(JEV_STDCALL* HostCallback)(void* hostData, uint32_t selector, uint8_t* first,
    uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra);

typedef uint32_t(JEV_STDCALL* HostDatabaseCallback)(void* hostData, uint32_t selector,
    uint32_t* handle, uint8_t* first, uint32_t* firstSize, uint8_t* second, uint32_t* secondSize,
    uint32_t* extra);

struct HostContext {
    uint32_t reserved1;
    uint32_t reserved2;
    void* hostData;
    uint32_t request;
    HostCallback callback;
    HostDatabaseCallback databaseCallback;
    HostAllocate allocate;
    HostRelease release;
};

}  // extern "C"

// The record's layout is the interface: a host compiled by any compiler passes exactly this.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4);
static_assert(offsetof(HostContext, hostData) == 8 && offsetof(HostContext, request) == 12);
static_assert(offsetof(HostContext, callback) == 16 && offsetof(HostContext, databaseCallback) == 20);
static_assert(offsetof(HostContext, allocate) == 24 && offsetof(HostContext, release) == 28);
static_assert(sizeof(HostContext) == 32, "the 32-bit host passes a 32-byte context record");
#elif UINTPTR_MAX == UINT64_MAX
static_assert(offsetof(HostContext, hostData) == 8 && offsetof(HostContext, request) == 16);
static_assert(offsetof(HostContext, callback) == 24 && offsetof(HostContext, databaseCallback) == 32);
static_assert(offsetof(HostContext, allocate) == 40 && offsetof(HostContext, release) == 48);
static_assert(sizeof(HostContext) == 56, "the 64-bit host passes a 56-byte context record");
#endif

using Selector = uint32_t;
using ResultCode = uint32_t;

// Packs a four-character code with its first character in the most significant byte.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16)
        | (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

namespace selector {
// Requests the host sends in HostContext::request.
constexpr Selector kInitialise = fourCC("MIni");
constexpr Selector kRunTag = fourCC("MTag");
constexpr Selector kRunAction = fourCC("MAct");
constexpr Selector kPreferenceForm = fourCC("MGPr");
constexpr Selector kStorePreferences = fourCC("MSPr");
constexpr Selector kTerminate = fourCC("MTrm");

// Operations of the host callback.
constexpr Selector kWritePage = fourCC("MWtS");
constexpr Selector kWriteLog = fourCC("MWtL");
constexpr Selector kReportError = fourCC("MSEI");
constexpr Selector kRegisterModuleName = fourCC("MRMN");
constexpr Selector kRegisterModuleVersion = fourCC("MRMV");
constexpr Selector kRegisterModuleAuthor = fourCC("MRMA");
constexpr Selector kRegisterVersionTracker = fourCC("MRVt");
constexpr Selector kRegisterTag = fourCC("MRfT");
constexpr Selector kRegisterAction = fourCC("MRfA");
constexpr Selector kPageId = 0x4D474944;
constexpr Selector kTagName = fourCC("MTag");
constexpr Selector kTagParameter = fourCC("MTPm");
constexpr Selector kTagParameterAt = fourCC("MTPI");
constexpr Selector kTagParameterCount = fourCC("MTPC");
constexpr Selector kTagBody = fourCC("MTBd");
constexpr Selector kActionName = fourCC("MAct");
constexpr Selector kPathArgument = fourCC("MPAr");
constexpr Selector kPathArgumentAt = fourCC("MPAI");
constexpr Selector kPathArgumentCount = fourCC("MPAC");
constexpr Selector kFormArgument = fourCC("MFAr");
constexpr Selector kFormArgumentAt = fourCC("MFAI");
constexpr Selector kFormArgumentCount = fourCC("MFAC");
constexpr Selector kCgiVariable = fourCC("MCGI");
constexpr Selector kSetPageVariable = fourCC("MSPV");
constexpr Selector kPageVariable = fourCC("MGPV");
constexpr Selector kPageVariableAt = fourCC("MGPI");
constexpr Selector kPageVariableCount = fourCC("MGPC");
constexpr Selector kCookie = fourCC("MGCk");
constexpr Selector kSetResponseStatus = fourCC("MHRS");
constexpr Selector kSetResponseHeader = fourCC("MSRH");
constexpr Selector kSetRedirectUrl = fourCC("MHRU");
constexpr Selector kRegionPath = fourCC("MARP");
constexpr Selector kVirtualHost = fourCC("MVrH");
constexpr Selector kMapUrlToPhysicalPath = fourCC("MUPh");
constexpr Selector kResolveFileLocation = fourCC("MRCP");
constexpr Selector kRegionPreference = fourCC("MGPr");
constexpr Selector kSetRegionPreference = fourCC("MSPr");
constexpr Selector kRemoveRegionPreference = fourCC("MRPr");

// Operations of the host database callback.
constexpr Selector kDatabaseStart = fourCC("MIni");
constexpr Selector kDatabaseStop = fourCC("MTrm");
constexpr Selector kDatabaseOpen = fourCC("MDOp");
constexpr Selector kDatabaseClose = fourCC("MDCl");
constexpr Selector kFieldAdd = fourCC("MFAd");
constexpr Selector kFieldCount = fourCC("MFCt");
constexpr Selector kFieldInfo = fourCC("MFII");
constexpr Selector kSearchClear = fourCC("MSCl");
constexpr Selector kSearchExecute = fourCC("MSEc");
constexpr Selector kRecordCount = fourCC("MRCt");
constexpr Selector kMoveFirst = fourCC("MMFR");
constexpr Selector kMoveNext = fourCC("MMNR");
constexpr Selector kMoveJump = fourCC("MMJp");
constexpr Selector kFieldGetValue = fourCC("MFGV");
constexpr Selector kFieldSetValue = fourCC("MFSV");
constexpr Selector kRecordCreate = fourCC("MRCr");
constexpr Selector kRecordAdd = fourCC("MRAd");
constexpr Selector kRecordUpdate = fourCC("MRUp");
constexpr Selector kRecordDelete = fourCC("MRDl");

// Log levels carried in the extra word of kWriteLog.
constexpr uint32_t kLogNote = fourCC("MLgN");
constexpr uint32_t kLogWarning = fourCC("MLgW");
constexpr uint32_t kLogError = fourCC("MLgE");
constexpr uint32_t kLogFailure = fourCC("MLgF");
}  // namespace selector

namespace result {
constexpr ResultCode kSuccess = 0;
constexpr ResultCode kBufferTooSmall = fourCC("MBtS");
constexpr ResultCode kMissingParameter = fourCC("MMRP");
constexpr ResultCode kInvalidParameterValue = fourCC("MIPV");
constexpr ResultCode kInvalidKeyword = fourCC("MInv");
constexpr ResultCode kInvalidMode = fourCC("MIMd");
constexpr ResultCode kGeneralFailure = fourCC("MGen");
constexpr ResultCode kInvalidFormat = fourCC("MIFt");
constexpr ResultCode kNotAuthorised = fourCC("MNAu");
constexpr ResultCode kNotFound = fourCC("MNtF");
constexpr ResultCode kOpenFailed = fourCC("MOpF");
constexpr ResultCode kUnknownFailure = fourCC("MUnk");
constexpr ResultCode kUnknownRequest = fourCC("MUnF");
}  // namespace result

// The module's one export: answers the request in `host->request`. The module's own build
// defines JEV_BUILDING_MODULE, which exports it; a host that loads the module at run time looks
// it up by name with the type below.
#if defined(JEV_BUILDING_MODULE) && defined(_WIN32)
#define JEV_API __declspec(dllexport)
#elif defined(JEV_BUILDING_MODULE)
#define JEV_API __attribute__((visibility("default")))
#else
#define JEV_API
#endif

extern "C" {
JEV_API uint32_t JEV_STDCALL ProcessJEVRequest(HostContext* host);
typedef uint32_t(JEV_STDCALL* ProcessJEVRequestFunction)(HostContext* host);
}
