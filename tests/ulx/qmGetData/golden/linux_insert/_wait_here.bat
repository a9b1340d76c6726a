# "_wait_here.bat" exists only in order to cause the synchronization of parallel operation.
