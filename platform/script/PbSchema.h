#pragma once
// The message types a script state knows: a descriptor pool built from serialized
// FileDescriptorSets (what `protoc --include_imports -o FILE` writes), and the dynamic
// messages made from it. Plain C++; the pb module (PbModule.cpp) keeps one per state.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace script {

class PbSchema {
  public:
    PbSchema();
    ~PbSchema();
    PbSchema(const PbSchema&) = delete;
    PbSchema& operator=(const PbSchema&) = delete;

    // Adds the files of a serialized FileDescriptorSet. A file already loaded with the
    // same content is skipped; any error (bytes that are not a set, a file that differs
    // from the loaded one of its name, a type defined twice, a missing import) leaves
    // the schema as it was and returns the message. Empty on success.
    std::string Load(std::string_view serializedSet);
    // Forgets every type.
    void Clear();

    // The message type by full name (a leading '.' is allowed); nullptr when unknown.
    const google::protobuf::Descriptor* FindMessage(std::string_view name) const;
    // A new empty message of the type (owned by the caller).
    std::unique_ptr<google::protobuf::Message> NewMessage(
        const google::protobuf::Descriptor* type) const;

  private:
    struct Built;
    // A new pool holding `files` (imports need not come first); nullptr and the message
    // of the first failure when they do not build.
    static std::unique_ptr<Built> Build(
        const std::vector<google::protobuf::FileDescriptorProto>& files, std::string& error);

    std::vector<google::protobuf::FileDescriptorProto> files_;
    std::unique_ptr<Built> built_;
};

// How a field reads in pb.fields: its .proto type ("int32", "string", a message or enum
// type's full name, "map<K, V>") and label ("optional", "required", "repeated", "map").
std::string PbFieldTypeName(const google::protobuf::FieldDescriptor& field);
const char* PbFieldLabel(const google::protobuf::FieldDescriptor& field);

}  // namespace script
