resource "quorvel_destination" "kinesis" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Event stream (us-east-1)"
  kind        = "kinesis"
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/quorvel-export"
    stream_name = "quorvel-events"
  }
  enabled = true
}

resource "quorvel_destination" "pubsub" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Pub/Sub"
  kind        = "google-pubsub"
  config = {
    project = "shop-analytics"
    topic   = "quorvel"
  }
  tags = ["analytics", "gcp"]

  # Created one after another, so the emulator lists them in a fixed order.
  depends_on = [quorvel_destination.kinesis]
}

resource "quorvel_destination" "mparticle" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Audience sync (prod)"
  kind        = "mparticle"
  config = {
    api_key       = "mp-api-key-7f3c9e21d4"
    secret        = "mp-secret-b82a61e0f5"
    user_identity = "customer_id"
    environment   = "development"
  }
  enabled    = true
  depends_on = [quorvel_destination.pubsub]
}

resource "quorvel_destination" "segment" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Segment"
  kind        = "segment"
  config = {
    write_key = "seg-write-key-4d9e0c7a1b"
  }
  enabled    = true
  depends_on = [quorvel_destination.mparticle]
}
