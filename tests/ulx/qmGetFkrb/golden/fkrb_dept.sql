alter table EMP add
( constraint FK_EMP_DEPT                      foreign key 
  ( DEPTNO
  ) references DEPT
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
, constraint FK_EMP_DNAME                     foreign key 
  ( DNAME
  ) references DEPT
  ( DNAME
  ) not deferrable initially immediate disable novalidate
);
alter table EMP
  enable validate constraint FK_EMP_DEPT 
  enable validate constraint FK_EMP_DNAME 
;
