/*
 * Supplies the wording for the warnings Bind logs when it drops a call: who may send it, and the
 * declared and received argument types in the same format.
 */
#include "game/network/RemoteCall.h"

namespace hf::network {

const char* RightName(CallRight r) {
    switch (r) {
        case CallRight::Anyone:
            return "any peer";
        case CallRight::MasterOnly:
            return "the master client";
        case CallRight::OwnerOnly:
            return "the object's owner";
        case CallRight::OwnerOrMaster:
            return "the object's owner or the master client";
        case CallRight::Attacker:
            return "the object's owner, the master client or an attacker";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

std::string DescribeTypes(std::initializer_list<protocol::ValueType> types) {
    std::string out = "(";
    for (protocol::ValueType t : types) {
        // Size 1 means only "(" is written, so the first type gets no comma and an empty list
        // gives "()".
        if (out.size() > 1)
            out += ", ";
        out += protocol::TypeName(t);
    }
    return out + ")";
}

std::string DescribeTypes(const net::ValueList& values) {
    std::string out = "(";
    for (const net::Value& v : values) {
        if (out.size() > 1)
            out += ", ";
        // The cast needs the variant's alternatives in the same order as the ValueType
        // enumerators.
        out += protocol::TypeName(static_cast<protocol::ValueType>(v.index()));
    }
    return out + ")";
}

}  // namespace hf::network
