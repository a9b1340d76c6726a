sqlplus /nolog @_disable_deps
sqlldr parfile=_par1.txt rows=10000 control=DEPT skip=1
sqlldr parfile=_par1.txt rows=10000 control=LONGTAB skip=1
sqlplus /nolog @DEPT_DEPS
sqlplus /nolog @LONGTAB_DEPS
sh _wait_here.bat
sqlplus /nolog @DEPT_REFS
sqlplus /nolog @LONGTAB_REFS
grep -n -H "ORA-" *.log > _errm.txt
grep -n -H "SQL\*Loader-" *.log >> _errm.txt
grep -n -H "拒否されました。" *.log >> _errm.txt
