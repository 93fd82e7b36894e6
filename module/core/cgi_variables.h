// The names of the request's CGI variables that tags read one by one.
#pragma once

namespace cgi {

inline constexpr const char* kRemoteAddress = "REMOTE_ADDR";
inline constexpr const char* kRemoteHost = "REMOTE_HOST";
inline constexpr const char* kRemoteUser = "REMOTE_USER";
// By the host's convention AUTH_TYPE carries the Basic-authentication password.
inline constexpr const char* kPassword = "AUTH_TYPE";
inline constexpr const char* kScriptName = "SCRIPT_NAME";
inline constexpr const char* kReferrer = "HTTP_REFERER";
inline constexpr const char* kServerSoftware = "SERVER_SOFTWARE";

}  // namespace cgi
