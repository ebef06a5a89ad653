import { useEffect, useState } from 'react';
import { fetchCurrentEmployee, fetchRooms } from '../api/client';
import type { Employee, RoomSummary } from '../api/types';

/** The recent rooms and who the visitor is; fetched on mount and when the employee changes. */
export function useLobbyData(employee: Employee | null) {
  const [rooms, setRooms] = useState<RoomSummary[]>([]);
  const [activeNames, setActiveNames] = useState<string[]>([]);
  const [me, setMe] = useState<Employee | null>(employee);

  useEffect(() => {
    let gone = false;
    void fetchRooms().then((list) => {
      if (gone) return;
      setRooms(list.rooms);
      setActiveNames(list.active);
    });
    if (employee) {
      setMe(employee);
    } else {
      void fetchCurrentEmployee().then((found) => {
        if (!gone && found) setMe(found);
      });
    }
    return () => {
      gone = true;
    };
  }, [employee]);

  return { rooms, activeNames, me };
}
