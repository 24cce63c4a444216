@echo off
rem Checks the package beside this file and prints what is wrong in it.
rem Status 0: clean; 1: problems; 2: the folder cannot be read.
start "" /wait "%~dp0lumetra-installer.exe" --check-package "%~dp0package" %*
exit /b %ERRORLEVEL%
