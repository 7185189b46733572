#include "net/http/HttpController.h"

#include <netdb.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <stdexcept>

#include "core/StringHelper.h"
#include "core/TesselDebug.h"
#include "net/http/HttpDns.h"
#include "net/http/LogExcerpt.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/replay/Events.h"
#include "platform/replay/Session.h"
#include "platform/web/WebBackend.h"

namespace Tessel {
namespace {

// The name to resolve in a host text: without "user@" and without ":port" (an IPv6
// literal keeps its brackets off).
std::string NameOfHost(const std::string& host) {
    std::string name = host.substr(host.rfind('@') == std::string::npos ? 0 : host.rfind('@') + 1);
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        return name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return name.substr(0, name.find(':'));
}

std::string AddressText(const addrinfo& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = entry.ai_family == AF_INET6
                          ? static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr)
                          : static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr);
    return inet_ntop(entry.ai_family, raw, text, sizeof text) ? text : "";
}

// The URI with its authority (the host text found by GetHostFromUrl) replaced by the
// address; the rest of the URI (path, query) is left as it is.
std::string WithAddress(const std::string& uri, const std::string& host, const std::string& ip) {
    for (std::size_t slashes = uri.find("//"); slashes != std::string::npos;
         slashes = uri.find("//", slashes + 1)) {
        if (uri.compare(slashes + 2, host.size(), host) == 0)
            return uri.substr(0, slashes + 2) + ip + uri.substr(slashes + 2 + host.size());
    }
    return uri;
}

}  // namespace

void HttpController::Setup() {
    engine::SceneObject* object = engine::SceneObject::Create("SimpleWWW");
    engine::Engine::DontDestroyOnLoad(object);
    _httpController = engine::Weak<SimpleWWW>(object->AddComponent<SimpleWWW>());
    _HostMaps.clear();
}

bool HttpController::DownLoad(const std::string& uri, FinishCallback downLoadFinishCallBack,
                              ProgressCallback progressCallBack, ErrorCallback errorCallBack,
                              bool isNeedUncompress, ConnectionType type, HeaderTable headers) {
    if (!transport()) {
        TesselDebug::Log("Http Controller is NULL ");
        return false;
    }
    const std::string host = StringHelper::GetHostFromUrl(uri);
    if (host.empty()) {
        const std::string message = "host is null url=" + uri;
        TesselDebug::Log(message);
        if (errorCallBack)
            errorCallBack(message);
        return false;
    }
    if (const auto found = _HostMaps.find(host); found != _HostMaps.end()) {
        if (found->second.empty())
            RequestWithUrl(uri, downLoadFinishCallBack, progressCallBack, errorCallBack,
                           isNeedUncompress, type, headers);
        else
            RequestWithIpAndHost(uri, found->second, host, downLoadFinishCallBack, progressCallBack,
                                 errorCallBack, isNeedUncompress, type, headers);
        return true;
    }
    if (!GetHostAddress(host).empty()) {
        _HostMaps[host] = "";
        RequestWithUrl(uri, downLoadFinishCallBack, progressCallBack, errorCallBack,
                       isNeedUncompress, type, headers);
        return true;
    }
    TesselDebug::Log("本地dns解析失败，尝试用httpdns host=" + host);
    GetHttpDns(host, [this, uri, host, downLoadFinishCallBack, progressCallBack, errorCallBack,
                      isNeedUncompress, type, headers](const std::string& address) {
        if (address.empty()) {
            const std::string message = "httpdns解析失败 host=" + host;
            TesselDebug::Log(message);
            if (errorCallBack)
                errorCallBack(message);
            return;
        }
        _HostMaps[host] = address;
        // Nobody is there to catch what this raises: it ends as the download's one outcome.
        try {
            RequestWithIpAndHost(uri, address, host, downLoadFinishCallBack, progressCallBack,
                                 errorCallBack, isNeedUncompress, type, headers);
        } catch (const HostHeaderTaken& error) {
            TesselDebug::LogException(error);
            if (errorCallBack)
                errorCallBack(error.what());
        } catch (const std::exception&) {
            // StartDownload has logged it and called the error callback.
        }
    });
    return true;
}

void HttpController::RequestWithUrl(const std::string& uri, FinishCallback downLoadFinishCallBack,
                                    ProgressCallback progressCallBack, ErrorCallback errorCallBack,
                                    bool isNeedUncompress, ConnectionType type,
                                    HeaderTable headers) {
    TesselDebug::Log("url= " + uri);
    StartDownload(uri, uri, "", std::move(downLoadFinishCallBack), std::move(progressCallBack),
                  std::move(errorCallBack), isNeedUncompress, type, std::move(headers));
}

void HttpController::RequestWithIpAndHost(const std::string& uri, const std::string& ip,
                                          const std::string& host,
                                          FinishCallback downLoadFinishCallBack,
                                          ProgressCallback progressCallBack,
                                          ErrorCallback errorCallBack, bool isNeedUncompress,
                                          ConnectionType type, HeaderTable headers) {
    TesselDebug::Log("url= " + uri + " ip=" + ip);
    std::string target = uri;
    std::string connectAddress;
    if (ip.find('.') != std::string::npos) {
        // Over TLS the URL keeps the host name, so the certificate is checked against it
        // and the name goes out for server name indication; only the connection goes to
        // the address.
        if (engine::WebBackends::SchemeOf(uri) == "https")
            connectAddress = ip;
        else
            target = WithAddress(uri, host, ip);
        if (!headers)
            headers = std::make_shared<Request::HeaderMap>();
        if (headers->contains("Host"))
            throw HostHeaderTaken("the header table already holds \"Host\"");
        (*headers)["Host"] = host;
    }
    StartDownload(uri, target, connectAddress, std::move(downLoadFinishCallBack),
                  std::move(progressCallBack), std::move(errorCallBack), isNeedUncompress, type,
                  std::move(headers));
}

void HttpController::StartDownload(const std::string& uri, const std::string& target,
                                   const std::string& connectAddress, FinishCallback onFinish,
                                   ProgressCallback onProgress, ErrorCallback onError,
                                   bool uncompress, ConnectionType type, HeaderTable headers) {
    auto request = std::make_shared<Request>(Request::HTTP_GET_METHOD, target, std::move(headers));
    request->connectAddress = connectAddress;
    try {
        SimpleWWW* www = transport();
        if (!www)
            throw std::logic_error("Http Controller is NULL ");
        www->Receive(
            request,
            [onFinish](Request::Bytes bytes) {
                if (onFinish)
                    onFinish(ByteArray(std::move(bytes)));
            },
            std::move(onProgress),
            [this, uri, onError](const std::string& error) {
                RemoveHostMap(uri);
                TesselDebug::LogError("RequestException url=" + uri +
                                      " Exception=" + LogExcerpt(error));
                if (onError)
                    onError(error);
            },
            uncompress, type);
    } catch (const std::exception& error) {
        RemoveHostMap(uri);
        TesselDebug::LogException(error);
        if (onError)
            onError(error.what());
        throw;
    }
}

bool HttpController::UpLoad(const std::string& url, std::vector<std::uint8_t> dataString,
                            SimpleWWW::Action uploadFinishCallBack, ErrorCallback errorCallBack) {
    SimpleWWW* www = transport();
    if (!www) {
        TesselDebug::Log("Http Controller is null ");
        return false;
    }
    www->Send(std::make_shared<Request>(Request::HTTP_POST_METHOD, url, nullptr),
              std::move(dataString), std::move(uploadFinishCallBack), std::move(errorCallBack));
    return true;
}

std::string HttpController::GetHostAddress(const std::string& host) const {
    const replay::HostLookupEvent lookup = Lookup(NameOfHost(host));
    if (!lookup.error.empty()) {
        TesselDebug::Log(std::string("有可能是断网：") + lookup.error);
        return "";
    }
    TesselDebug::Log("GetHostAddress host=" + host + " address=" + lookup.address);
    return lookup.address;
}

replay::HostLookupEvent HttpController::Lookup(const std::string& name) {
    // The system resolver is outside input: journaled when recording, replayed from the
    // journal when replaying.
    if (replay::Session* session = replay::Session::Replaying()) {
        const replay::JournalEvent* event =
            session->Take(replay::EventKind::HostLookup, [&](const replay::JournalEvent& found) {
                return replay::HostLookupEvent::Decode(found.data).host == name;
            });
        if (event != nullptr)
            return replay::HostLookupEvent::Decode(event->data);
        session->Diverge("no further lookup of " + replay::Excerpt(name) + " in this frame",
                         "a lookup of " + replay::Excerpt(name));
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    replay::HostLookupEvent lookup{name, "", ""};
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (status != 0)
        lookup.error = gai_strerror(status);
    else
        lookup.address = found ? AddressText(*found) : "";
    if (found != nullptr)
        freeaddrinfo(found);
    if (replay::Session* session = replay::Session::Recording())
        session->Add(replay::EventKind::HostLookup, lookup.Encode());
    return lookup;
}

void HttpController::GetHttpDns(const std::string& host,
                                engine::Callback<void(std::string)> callback) {
    // The service knows names: the host text's port and user part stay out of the query.
    auto request = std::make_shared<Request>(
        Request::HTTP_GET_METHOD, HttpDns::QueryUrl(HttpDns::ResolverAddress(), NameOfHost(host)),
        nullptr);
    request->maxBodySize = HttpDns::kMaxAnswerSize;
    try {
        SimpleWWW* www = transport();
        if (!www)
            throw std::logic_error("Http Controller is NULL ");
        www->Receive(
            request,
            [host, callback](Request::Bytes bytes) {
                const std::string text = ByteArray(std::move(bytes)).ToUTF8String();
                const std::string address = HttpDns::ChooseAddress(text);
                TesselDebug::Log("GetHttpDns host=" + host + " ips=" + LogExcerpt(text) +
                                 " ip=" + address);
                callback(address);
            },
            {},
            [host, callback](const std::string&) {
                TesselDebug::Log("GetHttpDns host=" + host + " error");
                callback("");
            },
            false, ConnectionType::Short_Connect);
    } catch (const std::exception& error) {
        TesselDebug::LogException(error);
        TesselDebug::Log("GetHttpDns host=" + host + " Exception");
        callback("");
    }
}

void HttpController::RemoveHostMap(const std::string& url) {
    _HostMaps.erase(StringHelper::GetHostFromUrl(url));
}

}  // namespace Tessel
