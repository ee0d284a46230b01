#pragma once
// "Justierung" of the universal and the mixed module dialogs: the start
// dialog, then the calibration on the dialog's grids, master and multimeter port.
class CMixModuleDlg;
class CUniversalModuleDlg;

void RunUniversalCalibration(CUniversalModuleDlg& dialog);
void RunMixedCalibration(CMixModuleDlg& dialog);
