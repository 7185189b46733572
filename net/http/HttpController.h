#pragma once
// The process-wide entry point for HTTP downloads and uploads. It owns the transfer
// component and a host map deciding, per host, whether a URL is fetched as it is (the
// local name lookup works: "") or from an address obtained through HTTP-DNS (with the
// host in a "Host" header). Any failed transfer forgets its host's entry.
//
// Main thread only; the host map has no lock.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes/ByteArray.h"
#include "core/Singleton.h"
#include "net/http/Request.h"
#include "net/http/SimpleWWW.h"
#include "platform/engine/Object.h"
#include "platform/replay/Events.h"

namespace Tessel {

// RequestWithIpAndHost given a header table that already holds "Host".
class HostHeaderTaken : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

class HttpController : public Singleton<HttpController> {
  public:
    using FinishCallback = engine::Callback<void(ByteArray)>;
    using ProgressCallback = SimpleWWW::ProgressCallback;
    using ErrorCallback = SimpleWWW::ErrorCallback;
    using ConnectionType = SimpleWWW::ConnectionType;
    using HeaderTable = Request::HeaderTable;

    // A new scene object "SimpleWWW" that survives scene changes, holding the transfer
    // component, and an empty host map. Every call makes another.
    void Setup();

    // Download with host routing; false when nothing was started.
    bool DownLoad(const std::string& uri, FinishCallback downLoadFinishCallBack,
                  ProgressCallback progressCallBack = {}, ErrorCallback errorCallBack = {},
                  bool isNeedUncompress = false,
                  ConnectionType type = ConnectionType::Continued_Connect,
                  HeaderTable headers = nullptr);
    // Download of the URL as it is.
    void RequestWithUrl(const std::string& uri, FinishCallback downLoadFinishCallBack,
                        ProgressCallback progressCallBack = {}, ErrorCallback errorCallBack = {},
                        bool isNeedUncompress = false,
                        ConnectionType type = ConnectionType::Continued_Connect,
                        HeaderTable headers = nullptr);
    // Download from ip with "Host" = host added to the caller's header table (a new one
    // when there is none). Throws HostHeaderTaken when the table already holds "Host". An
    // ip without "." leaves the URL and headers as they are. An http URL gets the address
    // in place of its authority; an https URL keeps its host name (checked by TLS) and
    // only the connection goes to the address.
    void RequestWithIpAndHost(const std::string& uri, const std::string& ip,
                              const std::string& host, FinishCallback downLoadFinishCallBack,
                              ProgressCallback progressCallBack = {},
                              ErrorCallback errorCallBack = {}, bool isNeedUncompress = false,
                              ConnectionType type = ConnectionType::Continued_Connect,
                              HeaderTable headers = nullptr);
    // POST of the bytes; false (logged) before Setup.
    bool UpLoad(const std::string& url, std::vector<std::uint8_t> dataString,
                SimpleWWW::Action uploadFinishCallBack = {}, ErrorCallback errorCallBack = {});

    // The first address of the host's name (port and user part left out) from the system
    // resolver, or "" (logged) when it does not resolve. Blocks. A recording run journals
    // the answer; a replaying run takes it from the journal.
    std::string GetHostAddress(const std::string& host) const;
    // Asks the HTTP-DNS service about the host's name (without port or user part); its
    // answer may take HttpDns::kMaxAnswerSize bytes. callback gets the chosen address or "".
    void GetHttpDns(const std::string& host, engine::Callback<void(std::string)> callback);
    void RemoveHostMap(const std::string& url);

    SimpleWWW* transport() const { return _httpController.get(); }
    const std::map<std::string, std::string>& hostMap() const { return _HostMaps; }

  private:
    static replay::HostLookupEvent Lookup(const std::string& name);
    friend class Singleton<HttpController>;
    HttpController() = default;

    void StartDownload(const std::string& uri, const std::string& target,
                       const std::string& connectAddress, FinishCallback onFinish,
                       ProgressCallback onProgress, ErrorCallback onError, bool uncompress,
                       ConnectionType type, HeaderTable headers);

    engine::Weak<SimpleWWW> _httpController;
    std::map<std::string, std::string> _HostMaps;
};

}  // namespace Tessel
