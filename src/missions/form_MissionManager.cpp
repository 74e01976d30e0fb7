#include "missions/form_MissionManager.h"

namespace shx {

Tfrm_missionmanager::Tfrm_missionmanager(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_missionmanager"));
}

} // namespace shx
