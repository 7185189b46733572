#pragma once

namespace Tessel {

enum class SocketStatus { DIS_CONNECT = 0, CONNECTED = 1, CONNECTING = 2 };

inline const char* SocketStatusName(SocketStatus status) {
    switch (status) {
        case SocketStatus::CONNECTED:
            return "CONNECTED";
        case SocketStatus::CONNECTING:
            return "CONNECTING";
        case SocketStatus::DIS_CONNECT:
            break;
    }
    return "DIS_CONNECT";
}

}  // namespace Tessel
