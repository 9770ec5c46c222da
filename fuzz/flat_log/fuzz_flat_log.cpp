#include "flat_log_reader.h"

#include <sapla2/xml_parsing.h>

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string xml;
    sapla::LogInfo info;
    info.node_uids = std::make_shared<std::vector<std::uint16_t>>();
    if (!sapla::ReadFlatLog(reinterpret_cast<const char*>(data), size, xml, info))
        return 0;
    // The document must at least be well formed for the program's own reader.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        __builtin_trap();
    return 0;
}
