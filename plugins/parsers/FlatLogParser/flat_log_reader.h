#pragma once

#include <sapla2/base.h>
#include <sapla2/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sapla {

/// The bytes of one transition record after the FlatBuffer: seconds, microseconds, uid, status.
constexpr std::size_t FlatRecordSize = 12;

/** Reads a whole FlatBuffers log held in memory (at least 4-byte aligned) into the tree
 *  document of generation 3 and `info`. */
Valid ReadFlatLog(const char* data, std::size_t size, std::string& tree_xml, LogInfo& info);

/** The checks of the size prefix `header` against a file of `size` bytes, and of the size the
 *  verifier can take, which need no more of the file than its first four bytes. */
Valid CheckFlatLogSize(std::size_t header, std::size_t size);

/** The largest file whose FlatBuffer (the rest of the file after the prefix) can be verified. */
std::size_t MaxFlatLogSize();

/** Builds the tree document from the verified FlatBuffer at `buffer`; fills the uid list. */
Valid ReadFlatTree(const char* buffer, std::string& tree_xml, std::vector<std::uint16_t>& uids);

/** Verifies the FlatBuffer of `header` bytes that follows the 4-byte prefix at `data` (at least
 *  4-byte aligned), then builds the tree document from it. */
Valid ReadFlatHead(const char* data, std::size_t header, std::string& tree_xml, LogInfo& info);

/** Appends `count` transition records at `buffer` as they stand; tells whether the list is
 *  still in time order. */
bool AppendFlatTransitions(
    const char* buffer, std::size_t count, std::vector<LogTransition>& transitions);

/** Appends `count` transition records at `buffer`, in time order. */
void ReadFlatTransitions(
    const char* buffer, std::size_t count, std::vector<LogTransition>& transitions);

} // namespace sapla
