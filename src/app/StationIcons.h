#pragma once
// The station's icons, drawn here rather than loaded: 128 the program's icon, 137 the green and 138
// the red lamp of the "MQ状态" box.
#include <QIcon>
#include <QPixmap>

namespace app {

inline constexpr int kProgramIconId = 128;

// The icon with the given resource number (128, 137 or 138) at `size` pixels square; any other number
// gives the red lamp, as an unknown state is shown.
QPixmap StationPixmap(int id, int size);

// The program's icon at the sizes a window manager asks for.
QIcon ProgramIcon();

}  // namespace app
