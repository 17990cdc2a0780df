#pragma once
// The grid's bulk tools without their dialogs: the device list as CSV out
// of the grid and back in, and consecutive addresses for the selected rows.
// Every value goes into the rows' records through the one edit rule (the
// provisioning library's ApplyValues), exactly as tervanectl apply and
// assign put them; nothing is sent until Update.

#include <QString>
#include <string>
#include <vector>

#include "AddressPlan.h"
#include "ApplyPlan.h"

namespace tervane {

class gxListCtrl;

// --- Export ---------------------------------------------------------------

// Writes every row the filter shows (or only the selected ones of them) as
// the CSV of `tervanectl discover --format csv`. The file is replaced whole
// or not at all.
bool ExportGrid(const gxListCtrl& grid, const QString& path, bool selectedOnly, QString* error);

// --- Import ---------------------------------------------------------------

struct ImportReport {
  struct Entry {
    int line = 0;
    QString text;  // the refusal, or the MAC not in the grid
  };
  // The summary names this many lines of each kind at most (a file of
  // 600,000 unknown MACs would otherwise fill it for minutes); the counts
  // take them all.
  static constexpr int kListed = 1000;
  int rowsChanged = 0;
  int refusedCount = 0;
  int notFoundCount = 0;
  std::vector<Entry> refused;   // "field: reason"; the line changed nothing
  std::vector<Entry> notFound;  // MACs without a row
};

// A file larger than this is not a list of devices.
inline constexpr qint64 kMaxImportBytes = 16LL * 1024 * 1024;

// Reads a CSV file as tervanectl apply does. False with the reason (naming
// the line) when the file cannot be read that way. Touches no window, so it
// may run on a thread of its own.
bool ReadImportFile(const QString& path, std::vector<provisioning::ApplyLine>& lines, QString* error);

// Finds each line's row by MAC (MacKey: letter case and surrounding white
// space aside) through an index of the rows, so the work grows with lines
// plus rows, and applies its values to the row's record, all of a line or
// none, then shows the new values in the row. A line that leaves the
// settings as they were changes nothing, so an export read back marks no
// row modified.
void ApplyImportLines(gxListCtrl& grid, const std::vector<provisioning::ApplyLine>& lines, ImportReport& report);

// Both steps; the grid is unchanged when the file is refused.
bool ImportIntoGrid(gxListCtrl& grid, const QString& path, ImportReport& report, QString* error);

// The report as text, one refusal or unknown MAC a line after the counts.
QString ImportReportText(const ImportReport& report);

// --- Address assignment ---------------------------------------------------

struct AssignRequest {
  std::string first;    // the first address to give
  std::string mask;     // empty: each device keeps its own
  std::string gateway;  // empty: each device keeps its own
};

// One entry per selected device, top first. Devices are named by MAC: rows
// may move while the dialog is open (answers arrive, a sort).
struct AssignPlan {
  std::vector<provisioning::PlannedAddress> addresses;
};

// The selected rows that show a device, top first.
std::vector<int> SelectedDeviceRows(const gxListCtrl& grid);

// Plans the addresses of the selected rows from `request.first`, passing
// over the address of every row in the grid and each of `hostAddresses`
// (see provisioning::PlanAddresses). False with the reason for a first
// address, mask or gateway the strict edit rule refuses (named as the dialog
// names its fields), for a mask that is not a network mask (the typed one,
// or with none typed a device's own: without one the plan could not pass
// over the network and broadcast addresses), or no room in the network.
bool PlanAssignment(const gxListCtrl& grid, const AssignRequest& request, const std::vector<std::string>& hostAddresses,
                    AssignPlan& plan, std::string& error);

// Writes the plan into the records of the rows with those MACs as edits (a
// changed address turns DHCP off) and shows the new values. Returns the message of a refusal
// (the row is then unchanged), else an empty text.
QString ApplyAssignment(gxListCtrl& grid, const AssignRequest& request, const AssignPlan& plan);

}  // namespace tervane
