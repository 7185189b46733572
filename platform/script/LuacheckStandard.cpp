#include "platform/script/LuacheckStandard.h"

#include <map>

namespace script {
namespace {

using detail::ClassInfo;
using detail::ClassRegistry;
using detail::MemberRole;

// One global or field: its own fields, whether scripts may assign it, and whether any
// field of it may be read (a value such as an instance or a runtime table).
struct Node {
    std::map<std::string, Node> fields;
    bool writable = false;
    bool openFields = false;
};

Node& At(Node& root, const std::string& dottedName) {
    Node* node = &root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = dottedName.find('.', start);
        node = &node->fields[dottedName.substr(start, dot - start)];
        if (dot == std::string::npos)
            return *node;
        start = dot + 1;
    }
}

// The statics of cls as fields of table; `own` is false for a base, whose New makes no
// object of the derived class.
void AddStatics(Node& table, const ClassInfo& cls, bool own) {
    for (const auto& member : cls.members) {
        switch (member.role) {
            case MemberRole::Static:
            case MemberRole::Raw:
                if (own || member.name != "New")
                    table.fields[member.name];
                break;
            case MemberRole::StaticGetter:
                // A static value may be an object whose members scripts read.
                table.fields[member.name].openFields = true;
                break;
            case MemberRole::StaticSetter:
                table.fields[member.name].writable = true;
                break;
            default:
                break;
        }
    }
}

void AddClass(Node& root, const ClassInfo& cls) {
    Node& table = At(root, cls.name);
    for (const ClassInfo* owner = &cls; owner; owner = owner->Base())
        AddStatics(table, *owner, owner == &cls);
}

// What the runtime's base scripts define: values and tables with members of their own.
constexpr const char* kRuntimeTables[] = {
    "Vector2",    "Vector3",        "Vector4",         "Quaternion", "EventClass",
    "UpdateBeat", "LateUpdateBeat", "FixedUpdateBeat", "arg",
};
constexpr const char* kRuntimeFunctions[] = {
    "StartCoroutine", "StopCoroutine",      "WrapLuaCoroutine",
    "WaitForSeconds", "WaitForFixedUpdate", "WaitForEndOfFrame",
    "Yield",
};
// Globals the game itself defines for the host to call.
constexpr const char* kGameEntryPoints[] = {"GameStart", "OnScriptReload"};

void WriteNode(std::string& out, const std::string& name, const Node& node, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + "[\"" + name + "\"] = {";
    if (node.writable)
        out += " read_only = false,";
    if (node.openFields)
        out += " other_fields = true,";
    if (!node.fields.empty()) {
        out += " fields = {\n";
        for (const auto& [field, child] : node.fields)
            WriteNode(out, field, child, depth + 2);
        out += indent + "  },";
    }
    if (out.back() == ',')
        out.pop_back();
    out += node.fields.empty() ? " },\n" : "\n" + indent + "},\n";
}

}  // namespace

std::string WriteLuacheckStandard(const ClassRegistry& registry) {
    Node root;
    for (const auto& cls : registry.classes())
        AddClass(root, *cls);
    for (const auto& info : registry.enums()) {
        Node& table = At(root, info->name);
        for (const auto& [member, value] : info->values)
            table.fields[member];
        table.fields["IntToEnum"];
    }
    for (const char* name : kRuntimeTables)
        root.fields[name].openFields = true;
    for (const char* name : kRuntimeFunctions)
        root.fields[name];
    std::string out =
        "-- The script surface of Tessel as a luacheck standard, written by tessel stubs "
        "--luacheck.\n"
        "stds.tessel = {\n  globals = {";
    for (const char* name : kGameEntryPoints)
        out += " \"" + std::string(name) + "\",";
    out.pop_back();
    out += " },\n  read_globals = {\n";
    for (const auto& [name, node] : root.fields)
        WriteNode(out, name, node, 2);
    out +=
        "  },\n}\n"
        "std = \"luajit+tessel\"\n"
        "-- Hooks and handlers are called with self whether they use it or not.\n"
        "self = false\n"
        "-- Test files run with the test framework's globals too.\n"
        "files[\"tests/**/*.lua\"] = { std = \"+busted\" }\n";
    return out;
}

}  // namespace script
