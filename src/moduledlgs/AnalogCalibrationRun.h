#pragma once
// "Justierung" of the analog module dialog: the start dialog, then the
// analog calibration on the dialog's grid, master and multimeter port.
class CAnalogModuleDlg;

void RunAnalogCalibration(CAnalogModuleDlg& dialog);
