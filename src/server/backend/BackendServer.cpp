#include "server/backend/BackendServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/backend/Api.h"
#include "server/backend/Storage.h"

namespace hf::backend {
namespace {

// Request bodies: a published map may be large, everything else is a few small fields.
constexpr std::size_t SMALL_BODY_LIMIT = 64u * 1024u;
// A map of up to Api::MAP_DATA_LIMIT and the few fields around it.
constexpr std::size_t MAP_BODY_LIMIT = Api::MAP_DATA_LIMIT + SMALL_BODY_LIMIT;

bool IsMapUpload(const httplib::Request& req) {
    return req.method == "POST" && req.path == "/maps";
}

std::size_t BodyLimit(const httplib::Request& req) {
    return IsMapUpload(req) ? MAP_BODY_LIMIT : SMALL_BODY_LIMIT;
}

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    if (!reply.location.empty())
        res.set_header("Location", reply.location);
    res.set_content(reply.body, "application/json");
}

}  // namespace

struct BackendServer::Http {
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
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

    if (!config.tlsCert.empty() || !config.tlsKey.empty()) {
        if (config.tlsCert.empty() || config.tlsKey.empty()) {
            throw std::runtime_error("--tls-cert and --tls-key go together");
        }
        auto ssl =
            std::make_unique<httplib::SSLServer>(config.tlsCert.c_str(), config.tlsKey.c_str());
        if (!ssl->is_valid())
            throw std::runtime_error("cannot load the TLS certificate or key");
        http->server = std::move(ssl);
        http->tls = true;
    } else {
        http->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& srv = *http->server;
    Api& a = *api;
    auto log = config.log;

    int threads = config.threads > 0 ? config.threads : 8;
    srv.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    srv.set_keep_alive_max_count(10000);
    srv.set_keep_alive_timeout(std::max(1, config.keepAliveSeconds));
    srv.set_read_timeout(10);
    srv.set_write_timeout(10);
    srv.set_payload_max_length(MAP_BODY_LIMIT);
    srv.set_tcp_nodelay(true);
    // Address reuse only: a second server on a taken port must fail, not share it.
    srv.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    srv.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Refuse a declared oversize body before reading it.
        if (req.has_header("Content-Length")) {
            auto length =
                std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
            if (length > BodyLimit(req)) {
                Send(res, Api::Error(413, "request body is too large"));
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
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

    // Small bodies sent without a length (chunked) are checked once read.
    auto small = [](auto handler) {
        return [handler](const httplib::Request& req, httplib::Response& res) {
            if (req.body.size() > BodyLimit(req)) {
                Send(res, Api::Error(413, "request body is too large"));
                return;
            }
            handler(req, res);
        };
    };

    srv.Post("/account/register", small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.Register(req.body));
             }));
    srv.Post("/account/login", small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.Login(req.body, req.remote_addr));
             }));
    srv.Post("/account/refauth", small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.RefreshAuth(req.body));
             }));
    srv.Post("/account/reset/email",
             small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.ResetEmail(req.body));
             }));
    srv.Post("/account/reset/code",
             small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.ResetCode(req.body));
             }));
    srv.Get("/maps",
            [&a](const httplib::Request&, httplib::Response& res) { Send(res, a.ListMaps()); });
    srv.Post("/mymaps", small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.MyMaps(req.body));
             }));
    srv.Post("/maps", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.UploadMap(req.body));
    });
    srv.Post("/maps/(upvote|downvote|removevote)",
             small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.Vote(req.matches[1], req.body));
             }));
    srv.Get("/maps/([^/]+)", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.GetMap(req.matches[1]));
    });
    srv.Delete("/maps/([^/]+)", small([&a](const httplib::Request& req, httplib::Response& res) {
                   Send(res, a.DeleteMap(req.matches[1], req.body));
               }));
    srv.Get("/stats",
            [&a](const httplib::Request&, httplib::Response& res) { Send(res, a.GetStats()); });
    srv.Post("/stats", small([&a](const httplib::Request& req, httplib::Response& res) {
                 Send(res, a.PostStats(req.body));
             }));
    srv.Get("/social/(discord|vk)", [&a](const httplib::Request& req, httplib::Response& res) {
        Send(res, a.Social(req.matches[1]));
    });
    srv.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"status\":\"ok\"}", "application/json");
    });
}

BackendServer::~BackendServer() {
    if (port != 0 && !ran && !thread.joinable()) {
        // Bound but never served: the library closes its socket only when its loop ends, so
        // run the loop once and stop it at once.
        thread = std::thread([this] {
            Run();
            runEnded = true;
        });
    }
    if (thread.joinable()) {
        // Stop only takes effect once the loop runs; wait for it to start (or to have failed).
        while (!http->server->is_running() && !runEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Stop();
        thread.join();
    }
}

int BackendServer::Bind() {
    if (config.port == 0) {
        port = http->server->bind_to_any_port(config.bind);
        if (port <= 0)
            port = 0;
    } else if (http->server->bind_to_port(config.bind, config.port)) {
        port = config.port;
    }
    if (port == 0) {
        throw std::runtime_error("cannot listen on " + config.bind + ":" +
                                 std::to_string(config.port));
    }
    config.log->info("hollowfen-backend listening on {}", BaseUrl());
    return port;
}

bool BackendServer::Run() {
    ran = true;
    return http->server->listen_after_bind();
}

int BackendServer::Start() {
    int bound = Bind();
    thread = std::thread([this] {
        if (!Run())
            config.log->error("backend: the server stopped with an error");
        runEnded = true;
    });
    return bound;
}

void BackendServer::Stop() {
    if (http && http->server)
        http->server->stop();
}

std::string BackendServer::BaseUrl() const {
    std::string host =
        config.bind.find(':') != std::string::npos ? "[" + config.bind + "]" : config.bind;
    return std::string(http->tls ? "https" : "http") + "://" + host + ":" + std::to_string(port);
}

Storage& BackendServer::GetStorage() {
    return *storage;
}

}  // namespace hf::backend
