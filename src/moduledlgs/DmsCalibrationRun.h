#pragma once
// "Justierung" and "Cal_Test" of the strain-gauge module dialog: the start
// dialog and the save dialogs, then the calibration or verification on the
// dialog's grid, master and instrument ports.
class CDmsModuleDlg;

void CalibrateDmsModule(CDmsModuleDlg& dialog);
void VerifyDmsModule(CDmsModuleDlg& dialog);
