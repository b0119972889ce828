#pragma once
// The game catalog Top100_Games.csv: comma-separated values in the common
// spreadsheet form, the first record naming the columns.
//
//   Rank,Game Name,Developer,Year
//   1,"Street Fighter II: The World Warrior",Capcom,1991
//   2,"Say ""Hi""",Somebody,
//
// Fields in double quotes may hold commas, line breaks and doubled quotes.
// The file is read as UTF-8 with undecodable bytes dropped; a byte-order mark
// is kept and becomes part of the first header name, so such a file's first
// column is not recognised by its name.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app::vxgm {

// Records of CSV text; line ends \r\n and \r count as \n. A record without
// any field (an empty line) is left out.
std::vector<std::vector<std::string>> parse_csv(std::string_view text);

// The bytes with every byte removed that is not part of a valid UTF-8 sequence.
std::string drop_invalid_utf8(std::string_view bytes);

// Logical column ("title", "developer", "year", "platforms", "genres",
// "rec_platform", "rank") -> the header that supplies it; a column whose
// candidates are all missing is absent. Names must match exactly.
using ColMap = std::map<std::string, std::string>;
ColMap _build_col_map(const std::vector<std::string>& headers);

struct Catalog {
    std::vector<json> rows;  // header name -> field text, in file order
    ColMap col_map;
};

// A missing file or any failure gives no rows and an empty column map.
Catalog load_catalog(const std::filesystem::path& path);

}  // namespace vx::app::vxgm
