#pragma once
// The tervanectl commands of the inventory (inventory, history, watch) and
// what the other commands share of it.

#include <memory>
#include <string>
#include <vector>

#include "CAPinfo.h"
#include "CommonOptions.h"
#include "Inventory.h"
#include "PushEngine.h"

namespace tervane::cli {

extern const char kInventoryHelp[];
int InventoryCommand(const std::vector<std::string>& args);

extern const char kHistoryHelp[];
int HistoryCommand(const std::vector<std::string>& args);

extern const char kWatchHelp[];
int WatchCommand(const std::vector<std::string>& args);

// The --inventory option as the help texts list it.
extern const char kInventoryOptionHelp[];

// The inventory of --inventory, or the user's. What it has to say (it cannot
// be opened, a damaged file was set aside) goes to standard error, once.
std::unique_ptr<inventory::Inventory> OpenInventory(const CommonOptions& c);
// Writes the store's new notices to standard error.
void TellNotices(inventory::Inventory& store);

// Records the devices a discovery heard as one round (nothing when none did).
void RecordDiscovery(const CommonOptions& c, const std::vector<CAPinfo*>& devices);

// Records the pushes that went out (an exchange with an id) with the
// outcomes the push engine decided.
void RecordPushes(const CommonOptions& c, const std::vector<PushExchange>& exchanges);

}  // namespace tervane::cli
