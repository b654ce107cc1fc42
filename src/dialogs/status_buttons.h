// The Node Edit dialog's status radio buttons and the code each one sets.
#pragma once

#include <optional>
#include <span>

#include "platform/basetypes.h"

struct StatusButton {
    ULONG id;
    unsigned char code;
};

// In the order the buttons are tested when the edits are collected.
std::span<const StatusButton> StatusButtonsInCollectOrder();

std::optional<ULONG> StatusButtonForCode(unsigned char code);
