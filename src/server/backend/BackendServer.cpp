#include "server/backend/BackendServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/backend/Api.h"
#include "server/backend/HttpFront.h"
#include "server/backend/Storage.h"

namespace hf::backend {
namespace {

// Request bodies: a published map may be large, everything else is a few small fields.
constexpr std::size_t SMALL_BODY_LIMIT = 64u * 1024u;
// A map of up to Api::MAP_DATA_LIMIT and the few fields around it.
constexpr std::size_t MAP_BODY_LIMIT = Api::MAP_DATA_LIMIT + SMALL_BODY_LIMIT;

bool IsMapUpload(const std::string& method, const std::string& path) {
    return method == "POST" && path == "/maps";
}

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    if (!reply.location.empty())
        res.set_header("Location", reply.location);
    res.set_content(reply.Body(), "application/json");
}

// A cached body (the map list, a packed map) goes out from the cache without a copy, unless the
// client takes it compressed: the library compresses only a body it holds.
void SendCached(const httplib::Request& req, httplib::Response& res, const Reply& reply) {
    const std::string encodings = req.get_header_value("Accept-Encoding");
    bool compressed =
        encodings.find("gzip") != std::string::npos || encodings.find("br") != std::string::npos;
    if (!reply.shared || compressed)
        return Send(res, reply);
    res.status = reply.status;
    std::shared_ptr<const std::string> body = reply.shared;
    res.set_content_provider(
        body->size(), "application/json",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, length);
        });
}

// The routes and the response writing of the HTTP library, fed one complete request at a time
// by the connection front.
class Router : public httplib::Server {
public:
    // The library takes a server without a listening socket for one that is shutting down and
    // then stops writing streamed bodies: it is given a stand-in descriptor it never uses.
    Router() : standIn(::open("/dev/null", O_RDONLY | O_CLOEXEC)) { svr_sock_ = standIn; }
    ~Router() override {
        svr_sock_ = INVALID_SOCKET;
        if (standIn >= 0)
            ::close(standIn);
    }
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    bool Handle(httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
        return process_request(stream, closeConnection, connectionClosed, nullptr);
    }

private:
    int standIn;
};

}  // namespace

struct BackendServer::Http {
    Router router;
    std::unique_ptr<HttpFront> front;
};

BackendServer::BackendServer(BackendConfig configIn) : config(std::move(configIn)) {
    if (!config.log)
        config.log = spdlog::default_logger();
    std::error_code ec;
    std::filesystem::create_directories(config.dataDir, ec);
    if (ec)
        throw std::runtime_error("cannot create the data folder: " + ec.message());
    std::string url =
        config.db.empty() ? "sqlite:" + (config.dataDir / "backend.db").string() : config.db;
    storage = OpenStorage(url);
    api = std::make_unique<Api>(config, *storage);
    http = std::make_unique<Http>();

    FrontConfig front;
    front.bind = config.bind;
    front.port = config.port;
    front.tlsCert = config.tlsCert;
    front.tlsKey = config.tlsKey;
    front.workers = config.threads > 0 ? config.threads : 8;
    front.keepAliveSeconds = std::max(1, config.keepAliveSeconds);
    front.headerSeconds = std::max(1, config.headerTimeoutSeconds);
    front.bodySeconds = std::max(1, config.bodyTimeoutSeconds);
    front.writeSeconds = std::max(1, config.writeTimeoutSeconds);
    front.maxConnections = std::max(1, config.maxConnections);
    front.maxConnectionsPerAddress = std::max(1, config.maxConnectionsPerAddress);
    front.bodyLimit = [](const std::string& method, const std::string& path) {
        return IsMapUpload(method, path) ? MAP_BODY_LIMIT : SMALL_BODY_LIMIT;
    };
    front.isUpload = IsMapUpload;
    front.uploadBudget = config.uploadMemoryBytes;
    front.outputBudget = config.outputMemoryBytes;
    // An upload's memory is freed in the arena of the thread that handled it, where other
    // threads do not reuse it: hand it back to the system after each one.
    front.onUploadDone = [] { ::malloc_trim(0); };
    front.log = config.log;
    httplib::Server& srv = http->router;
    http->front = std::make_unique<HttpFront>(
        std::move(front),
        [&router = http->router](httplib::Stream& stream, bool close, bool& closed) {
            return router.Handle(stream, close, closed);
        });

    Api& a = *api;
    auto log = config.log;
    // The front has refused larger bodies already; this only backs it up.
    srv.set_payload_max_length(MAP_BODY_LIMIT);
    srv.set_keep_alive_max_count(10000);
    srv.set_exception_handler([log](const httplib::Request& req, httplib::Response& res,
                                    const std::exception_ptr& error) {
        std::string what = "unknown error";
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log->error("backend: {} {} failed: {}", req.method, req.path, what);
        Send(res, Api::Error(500, "internal server error"));
    });
    srv.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            std::string reason = res.status == 404   ? "not found"
                                 : res.status == 413 ? "request body is too large"
                                                     : "request refused";
            res.set_content(nlohmann::json{{"error", reason}}.dump(), "application/json");
        }
    });
    srv.set_logger([log](const httplib::Request& req, const httplib::Response& res) {
        // Paths and status only: bodies carry passwords, tokens and codes.
        log->info("backend: {} {} {} from {}", req.method, req.path, res.status, req.remote_addr);
    });

    srv.Post("/account/register", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.Register(req.body, req.remote_addr));
    });
    srv.Post("/account/login", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.Login(req.body, req.remote_addr));
    });
    srv.Post("/account/refauth", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.RefreshAuth(req.body));
    });
    srv.Post("/account/reset/email", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.ResetEmail(req.body, req.remote_addr));
    });
    srv.Post("/account/reset/code", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.ResetCode(req.body, req.remote_addr));
    });
    srv.Get("/maps", [&a](const httplib::Request& req, httplib::Response& res) {
        SendCached(req, res, a.ListMaps());
    });
    srv.Post("/mymaps", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.MyMaps(req.body));
    });
    // A map upload reads its body into a buffer of the declared size (the front checked it),
    // not one that grows by doubling.
    srv.Post("/maps", [&a](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& read) {
        std::string body;
        body.reserve(std::min<std::size_t>(
            MAP_BODY_LIMIT,
            std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10)));
        read([&body](const char* data, std::size_t size) {
            if (body.size() + size > MAP_BODY_LIMIT)
                return false;
            body.append(data, size);
            return true;
        });
        Send(res, a.UploadMap(std::move(body)));
    });
    srv.Post("/maps/(upvote|downvote|removevote)",
             [&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.Vote(req.matches[1], req.body));
             });
    srv.Get("/maps/([^/]+)", [&a](const httplib::Request& req, httplib::Response& res) {
        SendCached(req, res, a.GetMap(req.matches[1]));
    });
    srv.Delete("/maps/([^/]+)", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.DeleteMap(req.matches[1], req.body));
    });
    srv.Get("/stats",
            [&a](const httplib::Request&, httplib::Response& res) { Send(res, a.GetStats()); });
    srv.Post("/stats", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.PostStats(req.body));
    });
    srv.Get("/social/(discord|vk)", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.Social(req.matches[1]));
    });
    srv.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        const nlohmann::json health{
            {"status", "ok"}, {"service", std::string(SERVICE_NAME)}, {"api", API_VERSION}};
        res.set_content(health.dump(), "application/json");
    });
}

BackendServer::~BackendServer() {
    if (thread.joinable()) {
        Stop();
        thread.join();
    }
}

int BackendServer::Bind() {
    port = http->front->Bind();
    config.log->info("hollowfen-backend listening on {}", BaseUrl());
    return port;
}

bool BackendServer::Run() {
    return http->front->Run();
}

int BackendServer::Start() {
    int bound = Bind();
    thread = std::thread([this] {
        if (!Run())
            config.log->error("backend: the server stopped with an error");
    });
    return bound;
}

void BackendServer::Stop() {
    if (http && http->front)
        http->front->Stop();
}

std::string BackendServer::BaseUrl() const {
    std::string host =
        config.bind.find(':') != std::string::npos ? "[" + config.bind + "]" : config.bind;
    return std::string(http->front->IsTls() ? "https" : "http") + "://" + host + ":" +
           std::to_string(port);
}

Storage& BackendServer::GetStorage() {
    return *storage;
}

}  // namespace hf::backend
