#pragma once
// Whole-file reads and writes, optionally gzip-compressed. Reads never throw: they log
// and return nullopt. Writes throw on failure and replace the target atomically, so a
// crash or a full disk leaves either the old file or the new one, never a torn one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/JsonHelper.h"

namespace Tessel {

class FileHelper {
  public:
    // Only static members; scripts may still make an instance (New), as of any class.
    FileHelper() = default;

    // The file's bytes, gunzipped first when pIsUnCompress; logs the failure and returns
    // nullopt when the file cannot be read or decompressed.
    static std::optional<std::vector<uint8_t>> ReadAllBytes(const std::string& pPath,
                                                            bool pIsUnCompress);

    // The file's text: UTF-8 unless a byte-order mark names UTF-16 or UTF-32; with
    // pIsUnCompress the UTF-8 decoding of the gunzipped bytes. Logs
    // "ReadAllText {path} failed for :{message}" and returns nullopt on failure.
    static std::optional<std::string> ReadAllText(const std::string& pPath, bool pIsUnCompress);

    // A record read from a JSON file (see JsonHelper::ToObject); nullopt on failure, after
    // the ReadAllText line and the JSON reader's failure have been logged.
    template <class T>
    static std::optional<T> ReadJsonFile(const std::string& pPath, bool pIsUncompress) {
        std::optional<std::string> text = ReadAllText(pPath, pIsUncompress);
        if (!text) {
            JsonHelper::LogReadFailure(std::invalid_argument("JSON text is null"));
            return std::nullopt;
        }
        return JsonHelper::ToObject<T>(*text);
    }

    // Create or replace the file, creating its directory first; the bytes are gzipped
    // when pIsCompress. Throws std::system_error (or GzipError) on failure.
    static void WriteAllBytes(const std::string& pPath, const std::vector<uint8_t>& pBytes,
                              bool pIsCompress);
    // The text's UTF-8 bytes without byte-order mark, as WriteAllBytes.
    static void WriteAllText(const std::string& pPath, const std::string& pText, bool pIsCompress);

    // The object's JSON (indented when pPrettyPrint), as WriteAllText.
    template <class T>
    static void WriteJsonObj(const std::string& pPath, const T& obj, bool pIsCompress,
                             bool pPrettyPrint) {
        WriteAllText(pPath, JsonHelper::ToJson(obj, pPrettyPrint), pIsCompress);
    }

    // Creates the directory that would hold the file pPath, with missing parents.
    static void CreateFileDirectory(const std::string& pPath);
    // Creates the directory pPath, with missing parents.
    static void CreateDirectory(const std::string& pPath);

    // The hook for excluding a file from cloud backup; desktop and headless hosts have no
    // such backup, so there is nothing to do.
    static void ExcludeFromBackupUrl(const std::string& pPath);
};

}  // namespace Tessel
