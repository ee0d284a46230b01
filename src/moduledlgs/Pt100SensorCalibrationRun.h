#pragma once
// "Justierung" of the PT100 and analog-sensor module dialogs: the start
// dialog, then the calibration on the dialog's grid, master and multimeter
// port; online reading runs again afterwards (also after a cancelled start).
class CPt100ModuleDlg;
class CSensorModuleDlg;

void RunPt100Calibration(CPt100ModuleDlg& dialog);
void RunSensorCalibration(CSensorModuleDlg& dialog);
