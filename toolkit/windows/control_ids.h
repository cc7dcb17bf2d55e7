// The names by which Form1's Win32 window and its controls can be found: class, ids, icon.
#pragma once

namespace toolkit::windows {

inline constexpr wchar_t kFormClassName[] = L"TracertLocationForm1";
inline constexpr wchar_t kStatsClassName[] = L"TracertLocationRouteStatistics";

// Control ids stay clear of IDOK (1) and IDCANCEL (2), which dialog navigation sends for Enter and
// Escape.
inline constexpr int kLabel1Id = 101;
inline constexpr int kText1Id = 102;
inline constexpr int kCommand1Id = 103;
inline constexpr int kCommand2Id = 104;
inline constexpr int kList1Id = 105;
inline constexpr int kLabel2Id = 106;
inline constexpr int kImage1Id = 107;
// The commands of the list's context menu.
inline constexpr int kMenuCopyId = 201;
inline constexpr int kMenuSaveRouteId = 202;
inline constexpr int kMenuShowMapId = 203;
inline constexpr int kMenuWatchRouteId = 204;
// The controls of the route statistics window.
inline constexpr int kStatsStatusId = 301;
inline constexpr int kStatsListId = 302;
inline constexpr int kStatsPauseId = 303;
inline constexpr int kStatsCopyId = 304;
inline constexpr int kStatsSaveId = 305;
inline constexpr int kMenuOpenTraceId = 205;
inline constexpr int kMenuPasteTraceId = 206;
inline constexpr int kMenuChooseTraceId = 207;
inline constexpr int kMenuPreviousTraceId = 208;
inline constexpr int kMenuNextTraceId = 209;
// The trace chooser's list of traces.
inline constexpr int kTraceChoicesId = 311;

// The program file's icon resource, which is also the window's icon and Image1's picture.
inline constexpr int kIconResourceId = 1;

}  // namespace toolkit::windows
