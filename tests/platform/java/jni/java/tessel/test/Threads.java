package tessel.test;

import java.util.concurrent.ForkJoinPool;

/** Listener callbacks on the threads an SDK answers on. */
public final class Threads {
    public interface Counter {
        void onCount(int number, String thread);
    }

    private Threads() {}

    /** On a thread this method starts. */
    public static void countOnNewThread(int count, Counter counter) {
        new Thread(() -> count(count, counter), "sdk-worker").start();
    }

    /** On a worker of the VM's common pool, a thread the Java runtime started. */
    public static void countOnPool(int count, Counter counter) {
        ForkJoinPool.commonPool().execute(() -> count(count, counter));
    }

    /** On the calling thread, before returning. */
    public static void countHere(int count, Counter counter) {
        count(count, counter);
    }

    public static boolean noLiveThreadNamed(String name) {
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().equals(name) && thread.isAlive()) {
                return false;
            }
        }
        return true;
    }

    public static void collectGarbage() {
        System.gc();
    }

    private static void count(int count, Counter counter) {
        for (int i = 0; i < count; ++i) {
            counter.onCount(i, Thread.currentThread().getName());
        }
    }
}
