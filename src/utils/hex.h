// Hexadecimal digits, as percent-encoding and JSON's \u escapes write them.
#pragma once

namespace tarvelin {

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
constexpr int valor_hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The digit of the low four bits of `valor`, upper case unless `minuscula`.
constexpr char digito_hex(unsigned valor, bool minuscula = false) {
    return (minuscula ? "0123456789abcdef" : "0123456789ABCDEF")[valor & 0x0F];
}

} // namespace tarvelin
