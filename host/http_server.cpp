#include "http_server.h"

#include <httplib.h>

#include <sstream>

#include "http_text.h"
#include "site_paths.h"

namespace jevhost {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kActionSuffix = ".jevmodule";

const std::pair<const char*, const char*> kStaticTypes[] = {
    { ".css", "text/css" }, { ".js", "text/javascript" }, { ".gif", "image/gif" }, { ".png", "image/png" },
    { ".jpg", "image/jpeg" }, { ".jpeg", "image/jpeg" }, { ".txt", "text/plain" }, { ".pdf", "application/pdf" },
};
const char* const kPageExtensions[] = { ".html", ".htm", ".shtml", ".jev" };

bool endsWithNoCase(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && sameName(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

bool isPage(const fs::path& path)
{
    for (const char* extension : kPageExtensions)
        if (endsWithNoCase(path.string(), extension))
            return true;
    return false;
}

std::string staticType(const fs::path& path)
{
    for (const auto& [extension, type] : kStaticTypes)
        if (endsWithNoCase(path.string(), extension))
            return type;
    return "application/octet-stream";
}


// The CGI variables a browser's request gives, HTTP_* for every header.
Entries cgiOf(const httplib::Request& request)
{
    Entries cgi;
    for (const auto& [name, value] : request.headers) {
        std::string variable = "HTTP_";
        for (char c : name)
            variable += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
        cgi.emplace_back(variable, value);
    }
    cgi.emplace_back("REQUEST_METHOD", request.method);
    cgi.emplace_back("REMOTE_ADDR", request.remote_addr);
    cgi.emplace_back("REMOTE_HOST", request.remote_addr);
    const std::string host = request.get_header_value("Host");
    if (!host.empty()) {
        cgi.emplace_back("SERVER_NAME", host.substr(0, host.find(':')));
        if (host.find(':') != std::string::npos)
            cgi.emplace_back("SERVER_PORT", host.substr(host.find(':') + 1));
    }
    return cgi;
}

// An action's raw HTTP response, taken apart for the server to send.
void passRawResponse(const std::string& raw, httplib::Response& response)
{
    const size_t headEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/", 0) != 0 || headEnd == std::string::npos) {
        response.status = raw.empty() ? 204 : 200;
        response.set_content(raw, "text/plain");
        return;
    }
    std::istringstream head(raw.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    response.status = std::atoi(line.substr(line.find(' ') + 1).c_str());
    std::string type = "application/octet-stream";
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
        if (sameName(name, "Content-Type"))
            type = value;
        else if (!sameName(name, "Content-Length") && !hasControlByte(value))
            response.set_header(name, value);
    }
    response.set_content(raw.substr(headEnd + 4), type);
}

}  // namespace

struct HttpServer::Implementation {
    Host& host;
    fs::path site;
    RenderOptions options;
    httplib::Server server;

    // `body` is an urlencoded request body; `fields` those of a multipart one, in order.
    void handle(const httplib::Request& request, const std::string& body, const Entries& fields,
        httplib::Response& response)
    {
        RequestOptions built;
        built.site = site;
        built.query = request.target.find('?') == std::string::npos ? "" : request.target.substr(request.target.find('?') + 1);
        built.cgi = cgiOf(request);
        const std::string type = request.get_header_value("Content-Type");
        if (request.method == "POST") {
            built.form = body;
            built.formFields = fields;
            built.contentType = type;
        }
        const std::string name = fs::path(request.path).filename().string();
        if (endsWithNoCase(name, kActionSuffix))
            return runAction(built, name.substr(0, name.size() - kActionSuffix.size()), response);

        auto path = mapUrlPath(site, request.path);
        if (path && fs::is_directory(*path))
            path = *path / "index.html";
        const bool hidden = request.path.find("/.") != std::string::npos;
        if (!path || hidden || !fs::is_regular_file(*path)) {
            response.status = 404;
            response.set_content("Not Found\n", "text/plain");
            return;
        }
        if (isPage(*path))
            return renderPage(built, *path, response);
        std::string content;
        if (!readWholeFile(*path, content)) {
            response.status = 403;
            return;
        }
        response.set_content(content, staticType(*path));
    }

    void renderPage(RequestOptions& built, const fs::path& page, httplib::Response& response)
    {
        built.page = page;
        std::string error, text;
        auto request = buildRequest(built, error);
        if (!request || !readWholeFile(page, text)) {
            response.status = 500;
            return;
        }
        const Outcome outcome = host.renderPage(*request, text, options);
        response.status = outcome.response.status;
        for (const auto& [name, value] : outcome.response.headers)
            response.set_header(name, value);
        if (!outcome.response.redirect.empty())
            response.set_header("Location", outcome.response.redirect);
        response.set_content(outcome.body, "text/html");
    }

    void runAction(RequestOptions& built, const std::string& action, httplib::Response& response)
    {
        std::string error;
        auto request = buildRequest(built, error);
        const auto outcome = request ? host.runAction(*request, action) : std::nullopt;
        if (!outcome) {
            response.status = 404;
            response.set_content("Not Found\n", "text/plain");
            return;
        }
        passRawResponse(outcome->body, response);
    }
};

HttpServer::HttpServer(Host& host, fs::path site, RenderOptions options)
    : implementation_(new Implementation { host, std::move(site), options, {} })
{
    implementation_->server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        implementation_->handle(request, std::string(), Entries(), response);
    });
    implementation_->server.Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                                            const httplib::ContentReader& reader) {
        std::string body;
        Entries fields;
        auto append = [&](std::string& to) {
            return [&to](const char* data, size_t length) {
                to.append(data, length);
                return true;
            };
        };
        if (request.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& field) {
                    fields.emplace_back(field.name, std::string());
                    return true;
                },
                [&](const char* data, size_t length) {
                    fields.back().second.append(data, length);
                    return true;
                });
        } else {
            reader(append(body));
        }
        implementation_->handle(request, body, fields, response);
    });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& address, int port)
{
    if (port == 0)
        return implementation_->server.bind_to_any_port(address.c_str());
    return implementation_->server.bind_to_port(address.c_str(), port) ? port : -1;
}

void HttpServer::run() { implementation_->server.listen_after_bind(); }

void HttpServer::stop() { implementation_->server.stop(); }

}  // namespace jevhost
