sqlplus /nolog @_disable_deps
cmd /c _wait_here
sqlplus /nolog @_trunc
sqlldr parfile=_par0.txt rows=10000 control=DEPT
sqlldr parfile=_par1.txt rows=10000 control=LONGTAB
sqlplus /nolog @DEPT_DEPS
sqlplus /nolog @LONGTAB_DEPS
cmd /c _wait_here
sqlplus /nolog @DEPT_REFS
sqlplus /nolog @LONGTAB_REFS
findstr /n "ORA-" *.log > _errm.txt
findstr /n "SQL\*Loader-" *.log >> _errm.txt
findstr /n "拒否されました。" *.log >> _errm.txt
