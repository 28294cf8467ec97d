#pragma once

namespace net {

// Which kind of file a download fetches; it decides what the status panel shows.
enum class DownType { Catalogue = 0, Firmware = 1, Settings = 2 };

} // namespace net
