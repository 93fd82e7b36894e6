// jevhost over HTTP: pages are rendered through the module, NAME.jevmodule runs the module's
// action NAME and passes its raw response on, and other files are served as they are. Nothing
// outside the site folder, and no dot-file, is ever served.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "jevhost.h"

namespace jevhost {

class HttpServer {
public:
    HttpServer(Host& host, std::filesystem::path site, RenderOptions options);
    ~HttpServer();

    // Binds to the address and port (0: any free port); the port bound, or -1.
    int bind(const std::string& address, int port);
    // Serves until stop() is called.
    void run();
    void stop();

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation_;
};

}  // namespace jevhost
