#pragma once
// The message and enum types a pb state knows, read from serialized FileDescriptorSets
// (what `protoc --include_imports -o FILE` writes, or a schema compiler written in Lua).
// libprotobuf only parses the descriptor bytes; the types here are our own, so a set may
// name types that another set loads later, extend types not loaded yet, or carry what a
// strict descriptor pool would refuse (a default on a repeated field, extension ranges in
// proto3). A type named before it is loaded is a placeholder that the later load fills in
// place, so fields referring to it never dangle. Plain C++.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace script {

// Field types as numbered in descriptors; None for a field naming a type whose kind
// (message or enum) is known only once that type is loaded.
enum class PbKind : uint8_t {
    None = 0,
    Double = 1,
    Float = 2,
    Int64 = 3,
    UInt64 = 4,
    Int32 = 5,
    Fixed64 = 6,
    Fixed32 = 7,
    Bool = 8,
    String = 9,
    Group = 10,
    Message = 11,
    Bytes = 12,
    UInt32 = 13,
    Enum = 14,
    SFixed32 = 15,
    SFixed64 = 16,
    SInt32 = 17,
    SInt64 = 18,
};

struct PbType;

struct PbField {
    std::string name;
    int32_t number = 0;
    PbKind declared = PbKind::None;
    PbType* type = nullptr;  // the message or enum type it names, maybe still a placeholder
    bool repeated = false;
    bool required = false;
    bool presence = false;  // absent and zero differ: proto2 singular, proto3 optional
    bool extension = false;
    int8_t packedOption = -1;  // [packed = ...]: -1 not given, 0 false, 1 true
    int oneof = -1;            // index into the owner's oneofs (synthetic ones excluded)
    bool hasDefault = false;
    std::string defaultText;  // [default = ...] as the descriptor writes it
    // Slots the pb state fills for its Lua side (the name as an interned Lua string).
    int nameRef = 0;
    const void* nameKey = nullptr;

    // The effective type: the declared one, or for a field naming a type, that type's kind.
    PbKind kind() const;
    bool packed() const;
    bool isMap() const;
};

struct PbEnumValue {
    std::string name;
    int32_t number = 0;
    int nameRef = 0;
};

// Fields by the address of their interned name (open addressing, power-of-two size):
// encoding looks up every key of a table here.
class PbKeyTable {
  public:
    void Build(const std::vector<std::unique_ptr<PbField>>& fields);
    void Clear() { slots_.clear(); }
    const PbField* Find(const void* key) const {
        if (slots_.empty())
            return nullptr;
        for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.key == key)
                return slot.field;
            if (!slot.key)
                return nullptr;
        }
    }

  private:
    static size_t Hash(const void* key) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                   32);
    }
    struct Slot {
        const void* key;
        const PbField* field;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

struct PbType {
    enum class Kind : uint8_t { Message, Enum, Map };

    std::string name;      // full name with its leading dot
    std::string basename;  // the last part of the name
    Kind kind = Kind::Message;
    bool loaded = false;
    bool proto3 = false;
    std::vector<std::unique_ptr<PbField>> fields;  // by field number
    std::vector<std::string> oneofs;
    std::vector<int> oneofRefs;       // the oneof names interned by the pb state
    std::vector<PbEnumValue> values;  // in declaration order
    // Slots of the pb state's Lua side: a field by its interned name's address, and the
    // index of a field by a small number (plus one; 0 for none). Rebuilt when stale.
    PbKeyTable byKey;
    std::vector<uint16_t> smallNumbers;
    bool keysStale = true;

    const PbField* FieldByNumber(int32_t number) const;
    // The index in `fields`, or -1; fast for small numbers once the keys are built.
    int FieldIndex(int32_t number) const;
    void BuildLookups();
    const PbField* FieldByName(std::string_view name) const;
    const PbEnumValue* ValueByName(std::string_view name) const;
    const PbEnumValue* ValueByNumber(int32_t number) const;
    const PbField* MapKey() const { return FieldByNumber(1); }
    const PbField* MapValue() const { return FieldByNumber(2); }
};

class PbSchema {
  public:
    PbSchema();
    ~PbSchema();
    PbSchema(const PbSchema&) = delete;
    PbSchema& operator=(const PbSchema&) = delete;

    // Adds (or replaces) the types of a serialized FileDescriptorSet. False when the bytes
    // are not such a set; `position` is then the offset of the first element that does
    // not read, otherwise the size of the bytes. Nothing changes on failure.
    bool Load(std::string_view bytes, size_t& position);
    // Forgets every type.
    void Clear();
    // Forgets one type: it turns back into a placeholder. False when it is not loaded.
    bool ClearType(std::string_view name);

    // A loaded type by full name, with or without its leading dot; nullptr otherwise.
    PbType* Find(std::string_view name) const;
    // The loaded types, in the order they were first loaded.
    std::vector<PbType*> Types() const;
    // Changes with every load or clear: a type found before stays valid while it is the
    // same.
    uint64_t generation() const { return generation_; }

  private:
    uint64_t generation_ = 0;
    std::unordered_map<std::string, std::unique_ptr<PbType>> types_;
    std::vector<PbType*> order_;
};

// How a field's type reads for scripts: "int32", "string", ..., or a message or enum
// type's full name.
std::string PbTypeName(const PbField& field);
const char* PbScalarName(PbKind kind);

}  // namespace script
