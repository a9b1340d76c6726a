sqlplus /nolog @_disable_deps
sqlldr parfile=_par0.txt rows=10000 control=BONUS
sqlldr parfile=_par0.txt rows=10000 control=DEPT
sqlldr parfile=_par0.txt rows=10000 control=EMP
sqlplus /nolog @DEPT_DEPS
sqlplus /nolog @EMP_DEPS
sqlplus /nolog @BONUS_DEPS
sh _wait_here.bat
sqlplus /nolog @DEPT_REFS
sqlplus /nolog @EMP_REFS
sqlplus /nolog @BONUS_REFS
grep -n "[O]RA-" *.log > _errm.txt
grep -n "SQL\*Loader-" *.log >> _errm.txt
grep -n "[拒]否されました。" *.log >> _errm.txt
