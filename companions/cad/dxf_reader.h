// The DXF drawing reader: the texts of a drawing's entities, in order, handed to a sink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxf_groups.h"
#include "base/nxstring.h"

namespace norvex {

// Receives the texts of a drawing.
class DxfTextSink {
public:
    virtual ~DxfTextSink() = default;
    // One text item, decoded; false ends the reading.
    virtual bool Text(const nxstring& text) = 0;
};

// Reads the drawing and reports the texts of TEXT, MTEXT (formatting codes
// stripped, continuation groups joined), ATTRIB, ATTDEF, DIMENSION and
// MULTILEADER entities. Entities of the ENTITIES section come first, then
// those of the model and paper space blocks; another block is read where an
// INSERT names it, and one that nothing inserts comes last. Each block is read
// once per drawing, so a block that inserts itself ends there. Layer, style
// and block names are never reported. Texts read before an error have reached
// the sink when it is returned.
DxfError ReadDxf(DxfSource& source, DxfTextSink& sink);

// ReadDxf over a file.
DxfError ReadDxfFile(const nxstring& path, DxfTextSink& sink);
// ReadDxf over `length` bytes in memory.
DxfError ReadDxfBytes(const uint8_t* bytes, size_t length, DxfTextSink& sink);

}  // namespace norvex
