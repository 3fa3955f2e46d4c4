// One camera picture: a stream drawn with its orientation, mirroring, fit and look. Every
// window that shows a camera (console panel and previews, audience windows, scenes) uses it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type Ref } from 'react';
import type { CameraFit, CameraLook } from '../../lib/cameraModel';
import { cameraPicture, type Size } from './cameraView';
import { PhoneCameraFirstPicture } from './phoneCameraPicture';
import './camera.css';

export interface CameraViewProps {
  stream: MediaStream | null | undefined;
  /** A phone camera's orientation; null for local cameras. */
  orientation?: string | null;
  mirrored?: boolean;
  objectFit?: CameraFit;
  look?: Partial<CameraLook> | null;
  onMetadata?: (width: number, height: number) => void;
  className?: string;
  style?: CSSProperties;
  videoRef?: Ref<HTMLVideoElement>;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (!ref) return;
  if (typeof ref === 'function') ref(value);
  else (ref as { current: T | null }).current = value;
}

export function CameraView({
  stream,
  orientation = null,
  mirrored = false,
  objectFit = 'cover',
  look = null,
  onMetadata,
  className,
  style,
  videoRef,
}: CameraViewProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const video = useRef<HTMLVideoElement | null>(null);
  const backdrop = useRef<HTMLVideoElement | null>(null);
  const [box, setBox] = useState<Size | null>(null);
  const [videoSize, setVideoSize] = useState<Size | null>(null);
  const metadata = useRef(onMetadata);
  metadata.current = onMetadata;

  useLayoutEffect(() => {
    const element = boxRef.current;
    if (!element) return;
    const measure = () => setBox({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const element = video.current;
    if (!element) return;
    if (element.srcObject !== (stream ?? null)) element.srcObject = stream ?? null;
    if (stream) element.play?.()?.catch(() => {});
  }, [stream]);

  const blur = objectFit === 'blur';
  useEffect(() => {
    const element = backdrop.current;
    if (!element) return;
    element.srcObject = blur ? (stream ?? null) : null;
    if (blur && stream) element.play?.()?.catch(() => {});
  }, [stream, blur]);

  useEffect(() => {
    const element = video.current;
    if (!element) return;
    const sizeOf = (loaded: boolean) => {
      const width = element.videoWidth;
      const height = element.videoHeight;
      setVideoSize(width > 0 && height > 0 ? { width, height } : null);
      if (loaded && width > 0 && height > 0) metadata.current?.(width, height);
    };
    const onLoaded = () => sizeOf(true);
    const onResize = () => sizeOf(false);
    element.addEventListener('loadedmetadata', onLoaded);
    element.addEventListener('resize', onResize);
    return () => {
      element.removeEventListener('loadedmetadata', onLoaded);
      element.removeEventListener('resize', onResize);
    };
  }, []);

  const attachVideo = useCallback(
    (element: HTMLVideoElement | null) => {
      video.current = element;
      assignRef(videoRef, element);
    },
    [videoRef],
  );

  // Until the <video> knows its size, the first picture's lays the picture out.
  const firstPictureSize = useCallback((size: Size) => setVideoSize((known) => known ?? size), []);

  const picture = cameraPicture({ orientation, mirrored, look, fit: objectFit, video: videoSize, box });
  const mainStyle: CSSProperties = {
    objectFit: picture.objectFit,
    ...style,
    transform: picture.transform,
    ...(picture.filter ? { filter: picture.filter } : {}),
  };
  return (
    <div
      ref={boxRef}
      className={`camera-view${className ? ` ${className}` : ''}`}
      data-testid="camera-view"
      data-rotation={picture.rotation}
      data-flipped={picture.flipped ? 'true' : 'false'}
    >
      {blur ? (
        <video
          ref={backdrop}
          className="camera-view-video camera-view-backdrop"
          autoPlay
          muted
          playsInline
          aria-hidden="true"
          style={{
            filter: `${picture.filter ? `${picture.filter} ` : ''}blur(22px) brightness(0.55)`,
          }}
        />
      ) : null}
      <video
        ref={attachVideo}
        className="camera-view-video"
        data-testid="camera-video"
        autoPlay
        muted
        playsInline
        style={mainStyle}
      />
      {/* A phone camera's first frames, until the <video> above has its picture. */}
      <PhoneCameraFirstPicture
        stream={stream}
        video={video}
        className="camera-view-video"
        style={mainStyle}
        onSize={firstPictureSize}
      />
    </div>
  );
}
