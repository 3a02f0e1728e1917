// How a run of the converter companion ended, as its exit code tells the conversion routes.
#pragma once

#include <cstdint>

#include "protocol/companion_outputs.h"

namespace norvex {

enum class ConverterRun {
    NotRun,     // it could not start, or crashed
    Converted,  // it converted the source, or was ended for its time: its outputs are what there is
    Encrypted,  // it found the source encrypted
    Failed,     // it could not read the source or write an output
};

// The run the converter's exit code reports.
inline ConverterRun ConverterRunOfExitCode(uint32_t exit_code) {
    switch (exit_code) {
        case converter::kExitConverted: return ConverterRun::Converted;
        case converter::kExitEncrypted: return ConverterRun::Encrypted;
        default: return ConverterRun::Failed;
    }
}

}  // namespace norvex
